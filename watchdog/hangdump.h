// Hang dumps (letter M): a minidump of the guarded process taken just before
// it is killed, kept beside the watchdog's executable. What the files are
// called and which of them stay is decided here; hangdump_win.cpp writes them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "common/arguments.h"
#include "common/datetime.h"

namespace HangDump {

constexpr std::size_t kDumpsKept = 10;

// "<program>_<yyyymmdd>_<hhmmss>_<process id>.dmp": a program's dumps sort by
// time and never share a name.
std::string DumpFileName(const std::string& program, const DateTime::Moment& moment, std::uint32_t processId);
// The name a dump is written under until it is whole.
std::string PartialName(const std::string& fileName);
// The program a dump is of, as its name begins: the image's file name
// without its extension; "process" when that is unknown.
std::string ProgramName(const std::string& imagePath, Arguments::CharStep step);
bool IsDumpFileName(const std::string& name);
// Of the dump files among `names`, those beyond the newest `keep`.
std::vector<std::string> DumpsToRemove(const std::vector<std::string>& names, std::size_t keep);

struct Outcome {
    bool written = false;
    std::string fileName;     // when written
    std::uint32_t error = 0;  // the Windows error code when not
};

// Platform layer: writes the dump of `processId` within a time limit, then
// keeps only the newest kDumpsKept. A failed or late dump leaves no file.
Outcome WriteHangDump(std::uint32_t processId);

}  // namespace HangDump
