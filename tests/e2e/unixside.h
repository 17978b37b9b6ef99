// The Unix side of Wine, for the tests that need it: Unix programs run from
// the Windows test program, and signals to the Unix processes that run Wine's
// Windows processes (a sleep made by stopping and continuing them).
#pragma once
#include <windows.h>

#include <string>
#include <vector>

namespace UnixSide {

// Runs a Unix program (argv[0] a full path); with `wait`, until it ends.
// Returns its exit status with `wait`, 0 once started without; -1 when this
// is no Wine.
int Run(const std::vector<std::string>& argv, bool wait);
// Sends `signal` ("STOP", "CONT", "KILL") to the Unix processes whose program
// (the first field of their command line, as Wine sets it) is one of
// `programs`, any case; returns how many were signalled.
int SignalWine(const char* signal, const std::vector<std::string>& programs);

// Whatever a test's outcome, nothing it stopped stays stopped: a stopped
// process would hold up the end of the test's job.
struct Thaw {
    std::vector<std::string> programs;
    ~Thaw() { SignalWine("CONT", programs); }
};

}  // namespace UnixSide
