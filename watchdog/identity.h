// Who the kept program is: the file it runs, whatever the spelling of its path,
// and the process that is the program when a launcher started it. Values in,
// decisions out; the edge (guard_programs_win.cpp) reads the files and processes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace Identity {

// The identity of a program's file, from its final path as Windows resolves
// it for an open file (`finalPath`, "" when the file cannot be opened) or,
// failing that, its full path as spelled; both upper-cased by the caller.
std::string OfFile(const std::string& finalPath, const std::string& fullPath);

// A process as a look at the session's processes shows it. `created` is its
// creation time (a FILETIME's 100 ns units); 0 when it cannot be read.
struct ProcessEntry {
    std::uint32_t id = 0;
    std::uint32_t parentId = 0;
    std::uint64_t created = 0;
};

// A started process and the processes known to descend from it, gathered over
// the looks at the session's processes: a launcher's child may start the
// program and end between two looks.
struct Family {
    std::vector<ProcessEntry> members;  // the started process first
};

Family FamilyOf(const ProcessEntry& started);
// The ids a look at the processes is to cover: the processes with one of them
// as id or as parent id.
std::vector<std::uint32_t> Ids(const Family& family);
// Adds the descendants that `snapshot` shows to the family, and returns those
// of them that are alive in it (the started process excepted), in the order
// they joined.
std::vector<ProcessEntry> Grow(Family& family, const std::vector<ProcessEntry>& snapshot);

// The copies of the program (process ids, listed before `snapshot` was
// taken) that are no launcher the keeper let go at a hand-over (`letGo`, as
// they were when let go). A launcher that runs on is the keeper's own start,
// not a copy that someone else started. One that `snapshot` (the processes
// around `letGo`'s ids) no longer shows has ended, and is dropped from
// `letGo`: its id may pass to another process, which is a copy.
std::vector<std::uint32_t> CopiesNotLetGo(std::vector<ProcessEntry>& letGo, const std::vector<std::uint32_t>& copies,
                                          const std::vector<ProcessEntry>& snapshot);

}  // namespace Identity
