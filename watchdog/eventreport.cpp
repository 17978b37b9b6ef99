// Telling a record's event type and id from its text; see eventreport.h.
#include "watchdog/eventreport.h"

#include "common/text.h"

namespace EventReport {

namespace {

constexpr EventType kInformation = EventType::Information;
constexpr EventType kWarning = EventType::Warning;
constexpr EventType kError = EventType::Error;

// The ids are a promise to collectors (the README's table): a kind of record
// keeps its id, and an id its type, from release to release. The ends of
// guarding and the failures have a decade each, whose last id takes such
// records that this table does not know yet, so that a filter on the decade
// still finds them.
constexpr EventKind kStart{kInformation, 1};
constexpr EventKind kRecovery{kError, 2};
constexpr EventKind kClose{kInformation, 3};
constexpr EventKind kResume{kInformation, 4};
constexpr EventKind kDumpWritten{kInformation, 5};
constexpr EventKind kDumpFailed{kWarning, 6};
constexpr EventKind kAbnormalEnd{kError, 7};
constexpr EventKind kCleanEnd{kInformation, 8};
constexpr EventKind kWait{kInformation, 9};
constexpr EventKind kOtherEnd{kInformation, 19};
constexpr EventKind kOtherFailure{kError, 29};
constexpr EventKind kOtherRecord{kInformation, 100};

struct Reason {
    const char* text;
    EventKind kind;
};

// Why guarding ended: the words that close the record.
constexpr Reason kEnds[] = {
    {" No window", {kInformation, 10}},      {" Too many restarts", {kInformation, 11}},
    {" No process", {kInformation, 12}},     {" End of session", {kInformation, 13}},
    {" Stopped", {kInformation, 14}},
};

// What failed: the words after the arrow.
constexpr Reason kFailures[] = {
    {"Can not execute program", {kError, 20}},
    {"Can not terminate process", {kError, 21}},
    {"No window in ", {kError, 22}},
};

bool EndsWith(const std::string& text, const std::string& part) {
    return text.size() >= part.size() && text.compare(text.size() - part.size(), part.size(), part) == 0;
}

// The details after the first " --> " (the date and time come before it); "" without one.
std::string Details(const std::string& line) {
    const std::string arrow = " --> ";
    const std::size_t at = line.find(arrow);
    return at == std::string::npos ? std::string() : line.substr(at + arrow.size());
}

EventKind EndKind(const std::string& line) {
    for (const Reason& end : kEnds)
        if (EndsWith(line, end.text)) return end.kind;
    return kOtherEnd;
}

EventKind FailureKind(const std::string& line) {
    const std::string details = Details(line);
    for (const Reason& failure : kFailures)
        if (Text::StartsWith(details, failure.text)) return failure.kind;
    return kOtherFailure;
}

// The dump's file name comes after the date and time and may hold any text,
// so the mark that comes first tells the outcome.
EventKind DumpKind(const std::string& line) {
    const std::size_t failed = line.find(", Failed, Error: ");
    const std::size_t file = line.find(", File: [");
    if (failed < file) return kDumpFailed;
    return file != std::string::npos ? kDumpWritten : kOtherRecord;
}

// Exit code 00000000 is a clean end, with or without a restart after it; any
// other code, or none that can be read, an abnormal one.
EventKind ProgramEndKind(const std::string& line) {
    const std::string details = Details(line);
    const std::string label = "Exit code: ";
    if (!Text::StartsWith(details, label)) return kAbnormalEnd;
    const std::string code = details.substr(label.size(), details.find(',') - label.size());
    const bool zero = !code.empty() && code.find_first_not_of('0') == std::string::npos;
    return zero ? kCleanEnd : kAbnormalEnd;
}

}  // namespace

EventKind ClassifyRecord(const std::string& line) {
    using Text::StartsWith;
    if (StartsWith(line, "Watchdog start ")) return kStart;
    if (StartsWith(line, "Crash! ")) return kRecovery;
    if (StartsWith(line, "Watchdog close ")) return kClose;
    if (StartsWith(line, "Watchdog resume ")) return kResume;
    if (StartsWith(line, "Hang dump ")) return DumpKind(line);
    if (StartsWith(line, "Program end ")) return ProgramEndKind(line);
    if (StartsWith(line, "Watchdog wait ")) return kWait;
    if (StartsWith(line, "Watchdog end ")) return EndKind(line);
    if (StartsWith(line, "Watchdog fail ")) return FailureKind(line);
    return kOtherRecord;
}

}  // namespace EventReport
