// Recording stand-ins for the event reports' Win32 edge: each report and
// each close of the source is noted as a short line.
#pragma once
#include <string>
#include <vector>

namespace ReportStub {

void Reset();
// "report ID LINE" for each event, "close" for each close of the source.
const std::vector<std::string>& Calls();

}  // namespace ReportStub
