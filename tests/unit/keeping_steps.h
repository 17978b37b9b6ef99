// What the tests of keeping a program (letters K and R) share: the records as
// the recording stand-ins note them, and the watchdog run with K or R.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/unit/stubs/watchdog_stubs.h"
#include "watchdog/config.h"
#include "watchdog/settings.h"

namespace KeepSteps {

using List = std::vector<std::string>;

constexpr std::uint64_t kSecond = 1000, kMinute = 60 * kSecond, kHour = 60 * kMinute;
constexpr std::uint64_t kMiB = 1024 * 1024;
// Inline variables: a test file's own constants made of them are made after them.
// The date and time of every record, the stand-ins' clock's.
inline const std::string kDate = "12/16/2026 1:19:05 PM";
inline const std::string kCaption = "vandrel Watch Dog v1.0.5";
// A box as the stand-ins note it, up to its text.
inline const std::string kBox = "box " + kCaption + ": ";
// The start of c:\kiosk\player.exe /fullscreen as the stand-ins note it.
inline const std::string kPlayer = "start kept c:\\kiosk\\player.exe | /fullscreen";

// The records written to the log, in order.
List Logs();
std::string Resume(const char* process, const char* window);

// With K: guarding EF5 (window 1A0, a timeout of 1, no misses allowed), to
// start c:\program.exe /s again; a box for every failure with `show`.
WatchdogConfig KeepConfig(bool show = false);
int RunKeeper(const Stub::Script& script, const WatchdogConfig& config, const Settings::KeepSettings& settings = {});
// With R, through the real start-up: the watchdog "dog.exe" with `letters`
// keeping c:\kiosk\player.exe running. Its records; its exit code in `exitCode`.
List RunKeepRunning(const Stub::Script& script, const char* letters, int* exitCode = nullptr);
// The same with the watchdog "c:\kiosk\Zorvadog.exe" beside the player: its
// settings file is c:\kiosk\Zorvadog.ini. Its exit code.
int RunKiosk(const Stub::Script& script, const char* letters = "/LR");
// A script with that settings file, of these [Defaults] and [player.exe] keys.
Stub::Script WithSettings(const std::map<std::string, std::string>& defaults,
                          const std::map<std::string, std::string>& program = {});

}  // namespace KeepSteps
