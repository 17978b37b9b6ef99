// Hang dumps (letter M): a minidump of the guarded process taken just before
// it is killed, kept beside the watchdog's executable or in the settings
// file's log folder. What the files are called and which of them stay is
// decided here; hangdump_win.cpp writes them.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/datetime.h"

namespace HangDump {

constexpr std::size_t kDumpsKept = 10;

// "<program>_<yyyymmdd>_<hhmmss>_<process id>.dmp": a program's dumps sort by
// time and never share a name.
std::string DumpFileName(const std::string& program, const DateTime::Moment& moment, std::uint32_t processId);
// The name a dump is written under until it is whole.
std::string PartialName(const std::string& fileName);
// Puts one character (one UTF-16 unit, or a surrogate pair) into `bytes` in
// the ANSI code page; false when the code page cannot hold it. On Windows this
// is WideCharToMultiByte without best fit.
using AnsiCharacter = bool (*)(std::u16string_view character, std::string* bytes);
// The program a dump is of, as its name begins: the image's file name without
// its extension, in the ANSI code page, with "_" for each character that the
// code page cannot hold or that a file name may not contain; "process" when
// the name is unknown.
std::string ProgramName(std::u16string_view imagePath, AnsiCharacter toAnsi);
bool IsDumpFileName(const std::string& name);
// A name that the watchdog makes for dumps of `program` (as ProgramName gives it).
bool IsDumpOf(const std::string& name, const std::string& program);

// A file of the dumps' folder: its name and its last write time (any unit
// that grows with the time).
struct DumpFile {
    std::string name;
    std::uint64_t time = 0;
};
// After `justWritten`, a dump of `program`: the dumps of that program beyond
// the newest `keep` by their files' times, never the one just written (a
// clock set back may leave it older than the others). Files of other
// programs and of other namings are none of its business.
std::vector<std::string> DumpsToRemove(const std::vector<DumpFile>& files, const std::string& program,
                                       const std::string& justWritten, std::size_t keep);

// Whether `content` is a whole minidump: its header, and every stream that
// its directory lists, within the file. On a full disk Wine's dbghelp
// reports success and leaves the file empty or cut short.
bool DumpIsWhole(const std::string& content);

// One dump is shared by recovery, which waits for it up to a limit, and the
// thread that writes it; whoever lets go last frees it.
enum DumpState : int { kDumpRunning, kDumpFinishing, kDumpAbandoned };
// The dump thread, its write returned: true when recovery still waits for it
// (the thread renames or deletes the file, recovery frees the job after it);
// false when recovery has abandoned the dump and the thread must free the job.
bool DumpThreadFinishes(std::atomic<int>& state);
// Recovery past the limit: true when it abandons the dump, false when the
// thread got past the dump first (recovery then waits for it).
bool RecoveryAbandons(std::atomic<int>& state);

struct Outcome {
    bool written = false;
    std::string fileName;     // when written
    std::uint32_t error = 0;  // the Windows error code when not
};

// Platform layer: writes the dump of `processId` into `folder` (with its
// trailing separator; empty: beside the watchdog) within a time limit, then
// keeps only the newest kDumpsKept of that program's dumps there (see
// DumpsToRemove). A failed, late, stopped or partial dump leaves no file;
// with R a stop of the watchdog ends the wait for it.
Outcome WriteHangDump(std::uint32_t processId, const std::string& folder);

}  // namespace HangDump
