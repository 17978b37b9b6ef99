// The real watchdog's records in the event log (letter V), as Wine's event
// log functions show them: Wine keeps no event log, but prints every event's
// text on its "eventlog" debug channel (error events at the "err" level,
// warnings at "warn", the others at "trace"), and its stubs print each call's
// arguments on "advapi".
// Wine writes a program's debug output to the Unix standard error it got from
// the program that started it, never to the hStdError of STARTUPINFO; so
// ctest runs these tests with the test program's own standard error in the
// file that ZORVA_WINE_STDERR names (scripts/wine-run.sh), and the watchdog
// gets the channels through WINEDEBUG in its environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <regex>

#include "tests/e2e/guarded.h"
#include "tests/e2e/harness.h"

namespace {

using namespace Harness;
using Guarded::kLogDateTime;
using Guarded::PaddedHex;
using Guarded::Target;

constexpr DWORD kExitWaitMs = 30000;
// Only the lines this test reads, each with the process id in front.
const char kChannels[] = "-all,+pid,+eventlog,fixme+advapi";

// One event as Wine showed it.
struct Reported {
    std::string thread;
    std::string level;               // of the eventlog line: err, warn or trace
    unsigned long type = 0, id = 0;  // as ReportEventA was given them
    std::string text;
    bool cut = false;  // Wine cuts a text at about 290 characters
};

struct EventTrace {
    std::vector<std::string> sources;  // one per RegisterEventSourceA
    std::vector<Reported> events;
    std::vector<std::size_t> closes;  // per DeregisterEventSource: how many events came before it
};

// Wine's quoted form of a text, L"..." with C escapes, back to the text.
std::string Unquote(const std::string& quoted, bool* cut) {
    std::string text;
    std::size_t at = quoted.find('"');
    if (at == std::string::npos) return text;
    for (++at; at < quoted.size() && quoted[at] != '"'; ++at) {
        if (quoted[at] != '\\' || at + 1 >= quoted.size()) {
            text += quoted[at];
            continue;
        }
        const char escaped = quoted[++at];
        if (escaped == 'n') text += '\n';
        else if (escaped == 'r') text += '\r';
        else if (escaped == 't') text += '\t';
        else if (std::isxdigit(static_cast<unsigned char>(escaped)) && at + 3 < quoted.size()) {
            text += static_cast<char>(std::strtoul(quoted.substr(at, 4).c_str(), nullptr, 16));
            at += 3;
        } else {
            text += escaped;  // a backslash or a quote
        }
    }
    *cut = quoted.compare(at, 4, "\"...") == 0;
    return text;
}

// The event log calls of one process in Wine's debug output: lines of
// "PID:TID:LEVEL:CHANNEL:FUNCTION MESSAGE".
EventTrace ReadEventTrace(const std::string& path, DWORD processId) {
    EventTrace trace;
    for (const std::string& line : ReadLines(path)) {
        char* end = nullptr;
        if (std::strtoul(line.c_str(), &end, 16) != processId || *end != ':') continue;
        const std::size_t space = line.find(' ');
        if (space == std::string::npos) continue;
        // PID:TID:LEVEL:CHANNEL:FUNCTION, then the message.
        std::vector<std::string> head;
        std::size_t from = 0;
        for (std::size_t colon; (colon = line.find(':', from)) < space; from = colon + 1)
            head.push_back(line.substr(from, colon - from));
        head.push_back(line.substr(from, space - from));
        if (head.size() != 5) continue;
        const std::string& thread = head[1];
        const std::string& level = head[2];
        const std::string where = head[3] + ":" + head[4];
        const std::string message = line.substr(space + 1);
        if (where == "advapi:RegisterEventSourceA") {
            bool cut = false;
            trace.sources.push_back(Unquote(message.substr(message.find(',')), &cut));
        } else if (where == "advapi:ReportEventA") {
            // (handle,type,category,id,...)
            std::vector<std::string> fields;
            for (std::size_t at = 1, comma; (comma = message.find(',', at)) != std::string::npos; at = comma + 1)
                fields.push_back(message.substr(at, comma - at));
            Reported event;
            event.thread = thread;
            if (fields.size() > 3) {
                event.type = std::strtoul(fields[1].c_str(), nullptr, 16);
                event.id = std::strtoul(fields[3].c_str(), nullptr, 16);
            }
            trace.events.push_back(event);
        } else if (where == "eventlog:ReportEventW") {
            // The text of the last ReportEventA call of the same thread.
            auto open = std::find_if(trace.events.rbegin(), trace.events.rend(), [&](const Reported& event) {
                return event.thread == thread && event.level.empty();
            });
            Reported* event = open != trace.events.rend() ? &*open : &trace.events.emplace_back();
            event->thread = thread;
            event->level = level;
            event->text = Unquote(message, &event->cut);
        } else if (where == "advapi:DeregisterEventSource") {
            trace.closes.push_back(trace.events.size());
        }
    }
    return trace;
}

// Where ctest sends the test program's Unix standard error, as a Windows path
// (Wine's drive Z: is the Unix root); "" when it does not.
std::string WineStandardErrorFile() {
    const char* unixPath = std::getenv("ZORVA_WINE_STDERR");
    if (!unixPath || *unixPath != '/') return "";
    std::string path = std::string("Z:") + unixPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string Literal(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([\\^$.|?*+()\[\]{}])"), R"(\$&)");
}

TEST(EventReport, ARecoveryReportsTheRecordsOfTheFileOnlyWithV) {
    const std::string debugFile = WineStandardErrorFile();
    if (debugFile.empty()) GTEST_SKIP() << "needs ctest, which sends Wine's debug output to ZORVA_WINE_STDERR";
    const struct {
        const char* letters;
        bool file, events;
    } cases[] = {
        {"/LV", true, true},
        {"/V", false, true},
        {"/L", true, false},  // without V, nothing is reported
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letters);
        const std::string folder = FreshDir(c.letters + 1);
        const std::string watchdog = Guarded::CopyOfWatchdog(folder);
        // Restarted by its bare name from the watchdog's folder, so that the
        // records stay short, whatever the build's folder.
        ASSERT_TRUE(CopyFileA(Guarded::AppPath().c_str(), (folder + "guarded_app.exe").c_str(), FALSE));
        const std::string report = folder + "report.txt";
        const Guarded::Report app = Guarded::Start(report, "--report " + report + " --mode hang");
        const std::string settings = std::string(c.letters) + " " + Target(app, 1);
        const Process dog = StartWithWineDebug(
            Quote(watchdog) + " " + settings + " guarded_app.exe --report report.txt", folder, kChannels);
        EXPECT_EQ(WaitExit(dog, kExitWaitMs), 1u);
        EXPECT_EQ(Guarded::WaitForReports(report, 2, 20000).size(), 2u) << "restarted";

        const std::vector<std::string> log = ReadLines(folder + "WatchDog.log");
        EXPECT_EQ(log.size(), c.file ? 2u : 0u);
        const EventTrace trace = ReadEventTrace(debugFile, dog.id);
        if (!c.events) {
            EXPECT_TRUE(trace.sources.empty());
            EXPECT_TRUE(trace.events.empty());
            continue;
        }
        EXPECT_EQ(trace.sources, std::vector<std::string>{"Zorvadog"}) << "opened once";
        ASSERT_EQ(trace.events.size(), 2u) << ReadWholeFile(debugFile);
        EXPECT_EQ(trace.closes, std::vector<std::size_t>{2}) << "closed once, after the last event";
        const Reported& start = trace.events[0];
        const Reported& crash = trace.events[1];
        EXPECT_EQ(start.level, "trace");
        EXPECT_EQ(start.type, static_cast<unsigned long>(EVENTLOG_INFORMATION_TYPE));
        EXPECT_EQ(start.id, 1u);
        EXPECT_EQ(crash.level, "err");
        EXPECT_EQ(crash.type, static_cast<unsigned long>(EVENTLOG_ERROR_TYPE));
        EXPECT_EQ(crash.id, 2u);
        EXPECT_FALSE(start.cut || crash.cut);
        const std::regex startText("Watchdog start " + kLogDateTime + " --> " +
                                   Literal(settings + " guarded_app.exe --report report.txt  "));
        const std::regex crashText("Crash! " + kLogDateTime +
                                   Literal(", Program: [guarded_app.exe], Parameters: [--report report.txt], "
                                           "Timeout: 1, Process handle: " + PaddedHex(app.processId, 9)));
        EXPECT_TRUE(std::regex_match(start.text, startText)) << start.text;
        EXPECT_TRUE(std::regex_match(crash.text, crashText)) << crash.text;
        if (c.file) {
            ASSERT_EQ(log.size(), 2u);
            EXPECT_EQ(start.text, log[0]);
            EXPECT_EQ(crash.text, log[1]);
        }
    }
}

}  // namespace
