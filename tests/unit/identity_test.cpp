// Who the kept program is: the identity of its file under any spelling, and
// the descendants of a started process in looks at the session's processes
// (ids, parent ids, creation times), with process ids passing to others.
#include <gtest/gtest.h>

#include "watchdog/identity.h"
#include "watchdog/limits.h"

namespace {

using Identity::ProcessEntry;

TEST(Identity, AFileIsItsFinalPathHoweverItsPathIsSpelled) {
    const struct {
        const char* finalPath;  // as Windows resolves it for the open file, upper-cased
        const char* fullPath;   // as spelled, upper-cased
        const char* identity;
    } cases[] = {
        // The 8.3 name, a subst drive: Windows resolves both to the long path.
        {"\\\\?\\C:\\S2\\GUARDED_APP.EXE", "C:\\S2\\GUAR~NZL.EXE", "C:\\S2\\GUARDED_APP.EXE"},
        {"\\\\?\\C:\\S2\\GUARDED_APP.EXE", "X:\\GUARDED_APP.EXE", "C:\\S2\\GUARDED_APP.EXE"},
        // A mapped drive: the share.
        {"\\\\?\\UNC\\SERVER\\SHARE\\PLAYER.EXE", "M:\\PLAYER.EXE", "\\\\SERVER\\SHARE\\PLAYER.EXE"},
        // A file that cannot be opened (being replaced, say): as spelled, which
        // is the same identity as its final path when spelled as resolved.
        {"", "C:\\S2\\GUARDED_APP.EXE", "C:\\S2\\GUARDED_APP.EXE"},
        {"", "", ""},
        {"C:\\S2\\GUARDED_APP.EXE", "C:\\S2\\GUAR~NZL.EXE", "C:\\S2\\GUARDED_APP.EXE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fullPath) + " as " + c.finalPath);
        EXPECT_EQ(Identity::OfFile(c.finalPath, c.fullPath), c.identity);
    }
    // One keeper's name for the spellings of one file.
    EXPECT_EQ(Limits::ProgramKeeperName(Identity::OfFile("\\\\?\\C:\\S2\\GUARDED_APP.EXE", "X:\\GUARDED_APP.EXE")),
              Limits::ProgramKeeperName(Identity::OfFile("", "C:\\S2\\GUARDED_APP.EXE")));
}

constexpr ProcessEntry kStarted{0x100, 0x10, 1000};

struct FamilyCase {
    const char* name;
    std::vector<std::vector<ProcessEntry>> looks;  // the snapshots, in order
    std::vector<std::uint32_t> alive;              // the descendants alive at the last look
};

TEST(Identity, DescendantsAreFoundByParentIdAndCreationTime) {
    const FamilyCase cases[] = {
        {"ChildAndGrandchild",
         {{kStarted, {0x200, 0x100, 1100}, {0x300, 0x200, 1200}, {0x400, 0x50, 1050}}},
         {0x200, 0x300}},
        {"GrandchildListedBeforeItsParent", {{{0x300, 0x200, 1200}, {0x200, 0x100, 1100}}}, {0x200, 0x300}},
        // A launcher that starts its program at once: one clock tick for both.
        {"ChildCreatedInTheSameTick", {{{0x200, 0x100, 1000}}}, {0x200}},
        // The id's holder before the started process: its children are not ours.
        {"AProcessOlderThanTheStartedOneUnderItsIdIsNoChild", {{{0x200, 0x100, 900}}}, {}},
        {"ACreationTimeThatCannotBeReadIsNoChild", {{{0x200, 0x100, 0}}}, {}},
        // An updater started the program and ended between two looks.
        {"AGrandchildWhoseParentEndedBetweenLooks",
         {{{0x200, 0x100, 1100}}, {{0x300, 0x200, 1200}}},
         {0x300}},
        // The ended child's id passed to an unrelated process (0x200 at 1500):
        // a process it started is not ours; one the child started before it is.
        {"TheChildrenOfAProcessThatTookAnEndedChildsIdAreNotOurs",
         {{{0x200, 0x100, 1100}}, {{0x200, 0x999, 1500}, {0x300, 0x200, 1600}, {0x301, 0x200, 1300}}},
         {0x301}},
        {"AChildThatEndedIsNotAlive", {{{0x200, 0x100, 1100}}, {}}, {}},
    };
    for (const FamilyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Identity::Family family = Identity::FamilyOf(kStarted);
        std::vector<ProcessEntry> alive;
        for (const std::vector<ProcessEntry>& look : c.looks) alive = Identity::Grow(family, look);
        std::vector<std::uint32_t> ids;
        for (const ProcessEntry& process : alive) ids.push_back(process.id);
        EXPECT_EQ(ids, c.alive);
    }
}

TEST(Identity, TheLookAtTheProcessesCoversEveryMemberOnce) {
    Identity::Family family = Identity::FamilyOf(kStarted);
    EXPECT_EQ(Identity::Ids(family), std::vector<std::uint32_t>{0x100});
    Identity::Grow(family, {{0x200, 0x100, 1100}, {0x300, 0x200, 1200}});
    // The ended child stays a member: its children may show up later.
    Identity::Grow(family, {{0x300, 0x200, 1200}});
    EXPECT_EQ(Identity::Ids(family), (std::vector<std::uint32_t>{0x100, 0x200, 0x300}));
}

// A launcher let go at a hand-over is no copy to take on while it runs; once
// gone, its id may pass to a copy that someone else started, which is one.
TEST(Identity, ALauncherLetGoIsNoCopyWhileItRuns) {
    const ProcessEntry launcher{0x100, 0, 1000};
    struct Case {
        const char* name;
        std::vector<ProcessEntry> snapshot;
        std::vector<std::uint32_t> copies, expected;
        std::size_t stillLetGo;
    } cases[] = {
        {"runs on", {launcher}, {0x100, 0x300}, {0x300}, 1},
        {"ended", {}, {0x300}, {0x300}, 0},
        {"ended after the copies were listed", {}, {0x100, 0x300}, {0x300}, 0},
        {"its id taken by a newer copy", {{0x100, 0, 5000}}, {0x100}, {0x100}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ProcessEntry> letGo{launcher};
        EXPECT_EQ(Identity::CopiesNotLetGo(letGo, c.copies, c.snapshot), c.expected);
        EXPECT_EQ(letGo.size(), c.stillLetGo);
    }
}

}  // namespace
