// The kiosk's logon task as the MSI registers it: the custom action's data and
// the shipped kiosk-task.xml with the properties put in.
#include "installer/kiosktask.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using KioskTask::Values;

std::string ShippedTask() {
    std::ifstream file(ZORVA_SOURCE_DIR "/kiosk/kiosk-task.xml", std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Every element's text between <name> and </name>, joined by "|".
std::string Contents(const std::string& xml, const std::string& name) {
    std::string all;
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    for (std::size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
        const std::size_t begin = at + open.size();
        if (!all.empty()) all += "|";
        all += xml.substr(begin, xml.find(close, begin) - begin);
    }
    return all;
}

TEST(KioskTaskData, SplitsAtTheFirstFiveBars) {
    Values values;
    ASSERT_TRUE(KioskTask::ParseActionData(
        "KIOSK01\\kiosk|C:\\Program Files\\Zorva\\Zorvadog.exe|C:\\Program Files\\Zorva\\kiosk-task.xml|"
        "C:\\ProgramData\\Zorva\\|C:\\Player\\player.exe|/fullscreen /pipe a|b",
        values));
    EXPECT_EQ(values.user, "KIOSK01\\kiosk");
    EXPECT_EQ(values.watchdog, "C:\\Program Files\\Zorva\\Zorvadog.exe");
    EXPECT_EQ(values.taskFile, "C:\\Program Files\\Zorva\\kiosk-task.xml");
    EXPECT_EQ(values.dataFolder, "C:\\ProgramData\\Zorva\\");
    EXPECT_EQ(values.program, "C:\\Player\\player.exe");
    EXPECT_EQ(values.arguments, "/fullscreen /pipe a|b");
    // The guide's icacls line, with the folder's closing backslash gone so that
    // it does not escape the quote.
    EXPECT_EQ(KioskTask::GrantArguments(values),
              "\"C:\\ProgramData\\Zorva\" /inheritance:r /grant:r \"*S-1-5-18:(OI)(CI)F\" "
              "\"*S-1-5-32-544:(OI)(CI)F\" \"KIOSK01\\kiosk:(OI)(CI)M\"");
}

TEST(KioskTaskData, RefusesWhatCannotMakeATask) {
    const char* rows[] = {
        "",                                   // no properties at all
        "kiosk|w.exe|t.xml|C:\\D\\|p.exe",    // a field short
        "|w.exe|t.xml|C:\\D\\|p.exe|",        // no account
        "kiosk|w.exe|t.xml|C:\\D\\||/full",   // no program
    };
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        Values values;
        EXPECT_FALSE(KioskTask::ParseActionData(row, values));
    }
}

TEST(KioskTaskXml, PutsTheAccountWatchdogAndProgramIntoTheShippedTask) {
    const std::string shipped = ShippedTask();
    ASSERT_FALSE(shipped.empty());
    struct Row {
        const char* name;
        Values values;
        const char* arguments;
    } rows[] = {
        {"parameters", {"kiosk2", "C:\\Program Files (x86)\\Zorva\\Zorvadog.exe", "", "", "D:\\Signage\\show.exe", "/a /b"},
         "/LNMR 10 \"D:\\Signage\\show.exe\" /a /b"},
        {"no parameters", {"AzureAD\\kiosk", "C:\\Zorva\\Zorvadog.exe", "", "", "C:\\p.exe", ""}, "/LNMR 10 \"C:\\p.exe\""},
        {"XML's own characters", {"a&b", "C:\\Z<1>\\Zorvadog.exe", "", "", "C:\\R&D\\p.exe", "x<y \"q\""},
         "/LNMR 10 \"C:\\R&amp;D\\p.exe\" x&lt;y \"q\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string error;
        const std::string xml = KioskTask::TaskXml(shipped, row.values, error);
        ASSERT_FALSE(xml.empty()) << error;
        const std::string user = KioskTask::XmlText(row.values.user);
        EXPECT_EQ(Contents(xml, "UserId"), user + "|" + user);
        EXPECT_EQ(Contents(xml, "Command"), KioskTask::XmlText(row.values.watchdog));
        EXPECT_EQ(Contents(xml, "Arguments"), row.arguments);
        // Everything else is the shipped task's: its settings are the point.
        for (const char* setting : {"ExecutionTimeLimit", "LogonType", "RunLevel", "MultipleInstancesPolicy", "Count"})
            EXPECT_EQ(Contents(xml, setting), Contents(shipped, setting)) << setting;
    }
}

TEST(KioskTaskXml, ReportsATemplateItCannotFill) {
    const std::string shipped = ShippedTask();
    struct Row {
        const char* name;
        std::string from, to;
        const char* error;
    } rows[] = {
        {"one UserId", "<UserId>kiosk</UserId>\n      <LogonType>", "<LogonType>", "1 UserId elements"},
        {"no Command", "<Command>", "<Program>", "no Command"},
        {"no quoted program", "\"C:\\Program Files\\Player\\player.exe\"", "player.exe", "no quoted program"},
    };
    const Values values{"kiosk", "C:\\Zorva\\Zorvadog.exe", "", "", "C:\\p.exe", ""};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::string broken = shipped;
        const std::size_t at = broken.find(row.from);
        ASSERT_NE(at, std::string::npos);
        broken.replace(at, row.from.size(), row.to);
        std::string error;
        EXPECT_EQ(KioskTask::TaskXml(broken, values, error), "");
        EXPECT_NE(error.find(row.error), std::string::npos) << error;
    }
}

}  // namespace
