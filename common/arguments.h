// The process's command-line arguments, split by the programs' own rules
// rather than the C runtime's.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Arguments {

// Returns where the character after the one at `at` begins. On Windows this is
// CharNextA, so a double-byte character is never split.
using CharStep = std::size_t (*)(std::string_view text, std::size_t at);

std::size_t ByteStep(std::string_view text, std::size_t at);

// Splits a whole command line; the first element is the program name as typed.
// No element is ever empty.
std::vector<std::string> SplitCommandLine(std::string_view line, CharStep step);

// The text of `path` up to and including its last backslash or colon, stepping
// character by character so that a trail byte is never taken for a backslash.
std::string FolderOf(std::string_view path, CharStep step);

// Argument `i` of a list whose element 0 is the program; empty past the end.
const std::string& ArgumentAt(const std::vector<std::string>& list, std::size_t i);

// The running process's arguments (defined by the platform layer).
// ArgumentCount() counts those after the program name; Argument(0) is the
// executable's full path; Argument(i) past the count is empty.
int ArgumentCount();
std::string Argument(int i);
// Argument(0) to Argument(ArgumentCount()) in one walk of the command line.
std::vector<std::string> ArgumentList();
// CharNextA on Windows.
CharStep SystemCharStep();

}  // namespace Arguments
