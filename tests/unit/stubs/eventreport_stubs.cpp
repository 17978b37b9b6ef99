// Recording stand-ins for the event reports' platform calls.
#include "tests/unit/stubs/eventreport_stubs.h"

#include "watchdog/eventreport.h"

namespace ReportStub {

namespace {
std::vector<std::string> calls;
}  // namespace

void Reset() { calls.clear(); }

const std::vector<std::string>& Calls() { return calls; }

}  // namespace ReportStub

namespace EventReport {
void ReportRecord(const EventKind& kind, const std::string& line) {
    ReportStub::calls.push_back("report " + std::to_string(kind.id) + " " + line);
}
void CloseSource() { ReportStub::calls.push_back("close"); }
}  // namespace EventReport
