// Hang dump names and which dumps are kept.
#include <gtest/gtest.h>

#include "watchdog/hangdump.h"

namespace {

using List = std::vector<std::string>;

TEST(HangDumpNames, SortByTimeAndTellTheProgramAndProcess) {
    const DateTime::Moment moment{2026, 3, 7, 6, 4, 5, 9};
    const std::string name = HangDump::DumpFileName("kiosk", moment, 0xEF5);
    EXPECT_EQ(name, "kiosk_20260307_040509_00000EF5.dmp");
    EXPECT_EQ(HangDump::PartialName(name), "kiosk_20260307_040509_00000EF5.dmp.part");
    EXPECT_TRUE(HangDump::IsDumpFileName(name));
    EXPECT_FALSE(HangDump::IsDumpFileName(HangDump::PartialName(name)));
}

TEST(HangDumpNames, ProgramNameIsTheImageWithoutFolderOrExtension) {
    const struct {
        std::string imagePath, program;
    } cases[] = {
        {"C:\\Program Files\\Kiosk\\kiosk.app.exe", "kiosk.app"},
        {"C:\\tools\\notepad.exe", "notepad"},
        {"D:runner", "runner"},
        {"", "process"},
        {"C:\\tools\\.exe", "process"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HangDump::ProgramName(c.imagePath, Arguments::ByteStep), c.program) << c.imagePath;
}

TEST(HangDumpNames, OnlyTheWatchdogsOwnNamingCounts) {
    for (const std::string name : {"a_20261216_131905_00000EF5.dmp", "my_app_20261216_131905_ABCDEF01.dmp"})
        EXPECT_TRUE(HangDump::IsDumpFileName(name)) << name;
    for (const std::string name : {"crash.dmp", "_20261216_131905_00000EF5.dmp", "a_20261216_131905_00000ef5.dmp",
                                   "a_2026121_131905_00000EF5.dmp", "a_20261216_131905_00000EF5.DMP",
                                   "a_20261216-131905_00000EF5.dmp", "a_20261216_131905_00000EF5.dmp.part"})
        EXPECT_FALSE(HangDump::IsDumpFileName(name)) << name;
}

TEST(HangDumpRetention, KeepsTheNewestByTheTimeInTheNameWhateverTheProgram) {
    const List names{
        "b_20261216_010000_00000001.dmp",  // newest
        "a_20251231_235959_00000002.dmp",  // oldest
        "z_20261215_120000_00000003.dmp",
        "notes.dmp",                        // not ours: never removed
        "a_20261216_005959_00000004.dmp",
    };
    EXPECT_EQ(HangDump::DumpsToRemove(names, 2),
              (List{"z_20261215_120000_00000003.dmp", "a_20251231_235959_00000002.dmp"}));
    EXPECT_EQ(HangDump::DumpsToRemove(names, 4), List{});
    EXPECT_EQ(HangDump::DumpsToRemove({}, 10), List{});
}

}  // namespace
