// Hang dump names, which dumps are kept, and who frees a dump's job.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>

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
