// The identity of a program's file and the descendants of a started process;
// see identity.h.
#include "watchdog/identity.h"

#include <algorithm>

namespace Identity {

std::string OfFile(const std::string& finalPath, const std::string& fullPath) {
    // Without its prefix for long paths, the final path reads as the full
    // path does: a watchdog that could not open the file (while an update
    // replaces it, say) still comes to the same identity as one that could.
    static const std::string kUncPrefix = "\\\\?\\UNC\\", kLongPrefix = "\\\\?\\";
    if (finalPath.empty()) return fullPath;
    if (finalPath.compare(0, kUncPrefix.size(), kUncPrefix) == 0) return "\\\\" + finalPath.substr(kUncPrefix.size());
    if (finalPath.compare(0, kLongPrefix.size(), kLongPrefix) == 0) return finalPath.substr(kLongPrefix.size());
    return finalPath;
}

namespace {

bool Same(const ProcessEntry& a, const ProcessEntry& b) { return a.id == b.id && a.created == b.created; }

bool Contains(const std::vector<ProcessEntry>& list, const ProcessEntry& entry) {
    return std::any_of(list.begin(), list.end(), [&](const ProcessEntry& other) { return Same(other, entry); });
}

// A process id is reused once its process has gone: a process is the child of
// the one that held its parent id when it was created, which is the latest
// holder of that id created before it. One whose creation time is unknown is
// nobody's: it could not be held either.
bool ChildOf(const ProcessEntry& child, const ProcessEntry& parent, const std::vector<ProcessEntry>& members,
             const std::vector<ProcessEntry>& snapshot) {
    if (child.parentId != parent.id || child.created == 0 || child.created < parent.created) return false;
    const auto laterHolder = [&](const ProcessEntry& other) {
        return other.id == parent.id && other.created > parent.created && other.created <= child.created;
    };
    return std::none_of(members.begin(), members.end(), laterHolder) &&
           std::none_of(snapshot.begin(), snapshot.end(), laterHolder);
}

}  // namespace

Family FamilyOf(const ProcessEntry& started) { return Family{{started}}; }

std::vector<std::uint32_t> Ids(const Family& family) {
    std::vector<std::uint32_t> ids;
    for (const ProcessEntry& member : family.members)
        if (std::find(ids.begin(), ids.end(), member.id) == ids.end()) ids.push_back(member.id);
    return ids;
}

std::vector<ProcessEntry> Grow(Family& family, const std::vector<ProcessEntry>& snapshot) {
    std::vector<ProcessEntry>& members = family.members;
    // A snapshot lists processes in no particular order: a grandchild may
    // come before its parent.
    for (bool added = true; added;) {
        added = false;
        for (const ProcessEntry& process : snapshot) {
            if (Contains(members, process)) continue;
            const bool child = std::any_of(members.begin(), members.end(), [&](const ProcessEntry& member) {
                return ChildOf(process, member, members, snapshot);
            });
            if (!child) continue;
            members.push_back(process);
            added = true;
        }
    }
    std::vector<ProcessEntry> alive;
    for (std::size_t i = 1; i < members.size(); ++i)
        if (Contains(snapshot, members[i])) alive.push_back(members[i]);
    return alive;
}

std::vector<std::uint32_t> CopiesNotLetGo(std::vector<ProcessEntry>& letGo, const std::vector<std::uint32_t>& copies,
                                          const std::vector<ProcessEntry>& snapshot) {
    std::vector<std::uint32_t> kept;
    for (std::uint32_t id : copies) {
        const auto launcher = std::find_if(letGo.begin(), letGo.end(), [&](const ProcessEntry& l) { return l.id == id; });
        // That launcher still, or one that ended after the copies were
        // listed: only a newer process under its id is a copy.
        const bool reused = launcher != letGo.end() &&
                            std::any_of(snapshot.begin(), snapshot.end(), [&](const ProcessEntry& process) {
                                return process.id == id && process.created != 0 && process.created != launcher->created;
                            });
        if (launcher == letGo.end() || reused) kept.push_back(id);
    }
    letGo.erase(std::remove_if(letGo.begin(), letGo.end(),
                               [&](const ProcessEntry& launcher) { return !Contains(snapshot, launcher); }),
                letGo.end());
    return kept;
}

}  // namespace Identity
