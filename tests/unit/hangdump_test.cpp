// Hang dump names, which dumps are kept, and who frees a dump's job.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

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

// Stand-ins for the ANSI code page. Windows-1252 in short: every character
// below U+0100 is one byte, nothing else is held.
bool Latin1(std::u16string_view character, std::string* bytes) {
    if (character.size() != 1 || character[0] > 0xFF) return false;
    *bytes = std::string(1, static_cast<char>(character[0]));
    return true;
}

// Shift-JIS in short: ASCII, and "ソ" as 83 5C, whose trail byte is a backslash.
bool ShiftJis(std::u16string_view character, std::string* bytes) {
    if (character == u"\u30BD") {
        *bytes = "\x83\x5C";
        return true;
    }
    return Latin1(character, bytes) && character[0] < 0x80;
}

// A code page with best fit, which turns the full-width backslash into a real one.
bool BestFit(std::u16string_view character, std::string* bytes) {
    if (character == u"\uFF3C") {
        *bytes = "\\";
        return true;
    }
    return Latin1(character, bytes);
}

// UTF-8: a code page that holds every character.
bool Utf8(std::u16string_view character, std::string* bytes) {
    std::uint32_t code = character[0];
    if (character.size() == 2) code = 0x10000 + ((code - 0xD800) << 10) + (character[1] - 0xDC00u);
    if (code < 0x80) *bytes = std::string(1, static_cast<char>(code));
    else if (code < 0x800) *bytes = {static_cast<char>(0xC0 | code >> 6), static_cast<char>(0x80 | (code & 0x3F))};
    else if (code < 0x10000)
        *bytes = {static_cast<char>(0xE0 | code >> 12), static_cast<char>(0x80 | (code >> 6 & 0x3F)),
                  static_cast<char>(0x80 | (code & 0x3F))};
    else
        *bytes = {static_cast<char>(0xF0 | code >> 18), static_cast<char>(0x80 | (code >> 12 & 0x3F)),
                  static_cast<char>(0x80 | (code >> 6 & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))};
    return true;
}

TEST(HangDumpNames, ProgramNameIsTheImageWithoutFolderOrExtension) {
    const struct {
        std::u16string imagePath;
        std::string program;
    } cases[] = {
        {u"C:\\Program Files\\Kiosk\\kiosk.app.exe", "kiosk.app"},
        {u"C:\\tools\\notepad.exe", "notepad"},
        {u"D:runner", "runner"},
        {u"", "process"},
        {u"C:\\tools\\.exe", "process"},
    };
    for (const auto& c : cases) EXPECT_EQ(HangDump::ProgramName(c.imagePath, Latin1), c.program) << c.program;
}

TEST(HangDumpNames, ProgramNameHasAnUnderscoreForWhatTheCodePageOrAFileNameCannotHold) {
    const struct {
        const char* name;
        std::u16string imagePath;
        HangDump::AnsiCharacter toAnsi;
        std::string program;
    } cases[] = {
        // One "_" a character: ten Cyrillic letters, none of them in Windows-1252.
        {"Cyrillic", u"C:\\Apps\\\u041F\u0440\u0438\u043B\u043E\u0436\u0435\u043D\u0438\u0435.exe", Latin1,
         "__________"},
        // What the code page holds stays: é is E9 in Windows-1252.
        {"HeldAndNotHeld", u"C:\\Apps\\Caf\u00E9 \u03A9.exe", Latin1, "Caf\xE9 _"},
        {"HeldByUtf8", u"C:\\Apps\\\u041F\u0440.exe", Utf8, "\xD0\x9F\xD1\x80"},
        // A character beyond U+FFFF is two UTF-16 units and one "_", or four bytes.
        {"SurrogatePair", u"C:\\a\U0001F600b.exe", Latin1, "a_b"},
        {"SurrogatePairInUtf8", u"C:\\a\U0001F600b.exe", Utf8, "a\xF0\x9F\x98\x80" "b"},
        {"LoneSurrogate", std::u16string{u'C', u':', u'\\', u'a', char16_t(0xD800), u'b'}, Utf8, "a_b"},
        // A double-byte character whose trail byte is a backslash is whole, not a folder.
        {"TrailByteBackslash", u"C:\\Apps\\\u30BDx.exe", ShiftJis, "\x83\x5Cx"},
        // Not in a file name, whatever the code page holds (the folder ends at the last \ or :).
        {"ForbiddenCharacters", u"C:\\a<b>c\"d/e|f?g*h\u0001i.exe", Utf8, "a_b_c_d_e_f_g_h_i"},
        {"BestFitToABackslash", u"C:\\a\uFF3Cb.exe", BestFit, "a_b"},
    };
    for (const auto& c : cases) EXPECT_EQ(HangDump::ProgramName(c.imagePath, c.toAnsi), c.program) << c.name;
}

TEST(HangDumpNames, OnlyTheWatchdogsOwnNamingCounts) {
    for (const std::string name : {"a_20261216_131905_00000EF5.dmp", "my_app_20261216_131905_ABCDEF01.dmp"})
        EXPECT_TRUE(HangDump::IsDumpFileName(name)) << name;
    for (const std::string name : {"crash.dmp", "_20261216_131905_00000EF5.dmp", "a_20261216_131905_00000ef5.dmp",
                                   "a_2026121_131905_00000EF5.dmp", "a_20261216_131905_00000EF5.DMP",
                                   "a_20261216-131905_00000EF5.dmp", "a_20261216_131905_00000EF5.dmp.part"})
        EXPECT_FALSE(HangDump::IsDumpFileName(name)) << name;
}

// The folder after a dump of "guarded_app": which files the retention deletes.
TEST(HangDumpRetention, OnlyTheProgramsOwnBeyondTheNewestTenByTheFilesTime) {
    using HangDump::DumpFile;
    const std::string justWritten = "guarded_app_20261216_131905_00000EF5.dmp";
    constexpr std::uint64_t kNow = 1000;
    // `count` dumps of `program`, named for day 1, 2, ... of `year`, with file times from `firstTime` on.
    const auto dumps = [](const std::string& program, int year, int count, std::uint64_t firstTime) {
        std::vector<DumpFile> files;
        for (int i = 1; i <= count; ++i) {
            char name[96];
            std::snprintf(name, sizeof name, "%s_%04d01%02d_120000_000000%02X.dmp", program.c_str(), year, i, i);
            files.push_back({name, firstTime + static_cast<std::uint64_t>(i)});
        }
        return files;
    };
    const auto with = [](std::vector<DumpFile> files, const std::vector<DumpFile>& more) {
        files.insert(files.end(), more.begin(), more.end());
        return files;
    };
    const DumpFile written{justWritten, kNow};
    const struct {
        const char* name;
        std::vector<DumpFile> folder;
        List removed;
    } cases[] = {
        {"TenOthersAndTheNewOne", with(dumps("guarded_app", 2026, 10, 0), {written}),
         {"guarded_app_20260101_120000_00000001.dmp"}},
        // A clock set back: the ten from 2099 are newer than the new one, which stays all the same.
        {"TenFromTheFuture", with(dumps("guarded_app", 2099, 10, 5000), {written}),
         {"guarded_app_20990101_120000_00000001.dmp"}},
        // The file's time decides, not the time in the name: copied or renamed files keep theirs.
        {"ByTheFilesTimeNotTheName",
         with({written},
              {{"guarded_app_20990101_120000_00000001.dmp", 1}, {"guarded_app_20200101_120000_00000002.dmp", 900}}),
         {}},
        {"ByTheFilesTimeBeyondTen",
         with(with(dumps("guarded_app", 2026, 9, 100), {written}), {{"guarded_app_20991231_120000_00000099.dmp", 2}}),
         {"guarded_app_20991231_120000_00000099.dmp"}},
        // Each program keeps its own ten in a shared folder.
        {"AnotherProgramsTwelveStay", with(with(dumps("editor", 2026, 12, 0), dumps("guarded_app", 2026, 3, 0)), {written}),
         {}},
        {"ANameThatOnlyEndsLikeOurs", with(dumps("my_guarded_app", 2026, 12, 0), {written}), {}},
        {"AnotherCase", with(dumps("Guarded_App", 2026, 12, 0), {written}), {}},
        // Names the watchdog never makes, whatever their times.
        {"ForeignNames",
         with({written},
              {{"notes_20200101_000000_ABCDEF01.dmp", 1}, {"crash.dmp", 2}, {"guarded_app.dmp", 3},
               {"guarded_app_20200101_000000_abcdef01.dmp", 4}, {"guarded_app_20200101_000000_ABCDEF01.dmp.part", 5}}),
         {}},
        {"NothingElse", {written}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        List removed = HangDump::DumpsToRemove(c.folder, "guarded_app", justWritten, HangDump::kDumpsKept);
        EXPECT_EQ(removed, c.removed);
    }
}

// A minidump's header and stream directory, as dbghelp lays them out.
std::string MiniDump(std::uint32_t streams, std::uint32_t directoryAt, std::uint32_t dataSize) {
    std::string bytes;
    const auto put = [&bytes](std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
    };
    put(0x504D444D);  // "MDMP"
    put(0x0000A793);
    put(streams);
    put(directoryAt);
    for (int i = 0; i < 4; ++i) put(0);
    bytes.resize(directoryAt, '\0');
    const std::uint32_t dataAt = directoryAt + streams * 12;
    for (std::uint32_t i = 0; i < streams; ++i) {
        put(3 + i);  // a stream type
        put(dataSize);
        put(dataAt + i * dataSize);
    }
    bytes.resize(dataAt + streams * dataSize, 'd');
    return bytes;
}

TEST(HangDumpWhole, TheHeaderAndEveryStreamWithinTheFile) {
    const std::string whole = MiniDump(3, 32, 100);
    std::string wrongSignature = whole;
    wrongSignature[0] = 'X';
    const struct {
        const char* name;
        std::string content;
        bool whole;
    } cases[] = {
        {"Whole", whole, true},
        {"DirectoryFurtherOn", MiniDump(1, 64, 10), true},
        // What Wine's dbghelp leaves on a full disk.
        {"Empty", "", false},
        {"CutInTheHeader", whole.substr(0, 20), false},
        {"CutInTheDirectory", whole.substr(0, 40), false},
        {"LastStreamCutByOneByte", whole.substr(0, whole.size() - 1), false},
        {"ZeroesWhereTheHeaderWas", std::string(whole.size(), '\0'), false},
        {"NotAMinidump", wrongSignature, false},
        {"NoStreams", MiniDump(0, 32, 0), false},
    };
    for (const auto& c : cases) EXPECT_EQ(HangDump::DumpIsWhole(c.content), c.whole) << c.name;
}

// The two sides of one dump in either order: exactly one of them frees the
// job. When recovery abandons it first, the thread frees it at once, so
// recovery takes what it needs (the partial file's name) before its swap; it
// is the copy that recovery uses after the job has gone.
TEST(HangDumpHandOver, WhoeverLetsGoLastFreesTheJob) {
    struct Job {
        std::atomic<int> state{HangDump::kDumpRunning};
        std::string partialPath = "C:\\dog\\kiosk_20261216_131919_00000EF5.dmp.part";
    };
    for (const bool threadFirst : {true, false}) {
        SCOPED_TRACE(threadFirst ? "the dump thread first" : "recovery first, past the limit");
        Job* job = new Job;
        bool finishes = false, abandons = false;
        std::string partialPath;
        if (threadFirst) {
            finishes = HangDump::DumpThreadFinishes(job->state);
            partialPath = job->partialPath;
            abandons = HangDump::RecoveryAbandons(job->state);
        } else {
            partialPath = job->partialPath;
            abandons = HangDump::RecoveryAbandons(job->state);
            finishes = HangDump::DumpThreadFinishes(job->state);
        }
        EXPECT_NE(finishes, abandons) << "one side frees the job, never both, never neither";
        EXPECT_EQ(finishes, threadFirst);
        // The side that frees it: the thread when abandoned, else recovery after the thread.
        delete job;
        EXPECT_EQ(partialPath, "C:\\dog\\kiosk_20261216_131919_00000EF5.dmp.part");
    }
}

}  // namespace
