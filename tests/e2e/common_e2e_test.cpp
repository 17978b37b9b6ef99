// The argument list and the warning box, seen from real processes under Windows.
#include <gtest/gtest.h>

#include "common/arguments.h"
#include "tests/e2e/harness.h"

namespace {

using namespace Harness;

// Runs the probe with a raw command line and returns what it saw.
std::vector<std::string> ProbeArguments(const std::string& arguments, const std::string& program = "",
                                        const std::string& currentDir = "") {
    const std::string out = FreshDir("probe") + "out.txt";
    SetEnvironmentVariableA("ZORVA_PROBE_OUT", out.c_str());
    const Process probe = Start((program.empty() ? Quote(BuildDir() + "args_probe.exe") : program) + arguments,
                                currentDir);
    EXPECT_EQ(WaitExit(probe, 20000), 0u);
    SetEnvironmentVariableA("ZORVA_PROBE_OUT", nullptr);
    return ReadLines(out);
}

TEST(Arguments, RealCommandLinesSplitAsTheRulesSay) {
    const struct {
        std::string arguments;
        std::vector<std::string> expected;
    } cases[] = {
        {" \"a b\" c", {"2", "a b", "c"}},
        {" a\"\"b", {"1", "ab"}},
        {" \"\" x", {"1", "x"}},
        {" /l 00ef5 001a0 10 \"c:\\program.exe\" /s", {"6", "/l", "00ef5", "001a0", "10", "c:\\program.exe", "/s"}},
        {"", {"0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::vector<std::string> seen = ProbeArguments(c.arguments);
        ASSERT_FALSE(seen.empty());
        seen.erase(seen.begin() + 1);  // the executable's path
        EXPECT_EQ(seen, c.expected);
        // The portable splitter agrees with the real one.
        const auto split = Arguments::SplitCommandLine("p" + c.arguments, Arguments::ByteStep);
        EXPECT_EQ(std::to_string(split.size() - 1), c.expected.front());
    }
}

TEST(Arguments, ArgumentZeroIsTheFullPathEvenForARelativeName) {
    const std::vector<std::string> seen = ProbeArguments(" x", "args_probe.exe", BuildDir());
    ASSERT_GE(seen.size(), 3u);
    EXPECT_EQ(seen[1], BuildDir() + "args_probe.exe");
    EXPECT_EQ(seen[2], "x");
}

TEST(WarnBox, ShowsCaptionAndTextSystemModalUntilDismissed) {
    SetEnvironmentVariableA("ZORVA_PROBE_WARN", "1");
    const Process probe = Start(Quote(BuildDir() + "args_probe.exe") + " \"Something went wrong\"");
    SetEnvironmentVariableA("ZORVA_PROBE_WARN", nullptr);
    Box box;
    ASSERT_TRUE(WaitForBox(probe.id, 20000, &box));
    EXPECT_EQ(box.caption, "Probe caption");
    EXPECT_EQ(box.text, "Something went wrong");
    EXPECT_TRUE(box.topmost);
    EXPECT_EQ(WaitExit(probe, 300), STILL_ACTIVE) << "the box must block until dismissed";
    Dismiss(box);
    EXPECT_EQ(WaitExit(probe, 10000), 0u);
}

}  // namespace
