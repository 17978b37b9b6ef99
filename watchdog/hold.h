// The hold of a kept program for an update (letters K and R): the file that
// asks for it, the text its record shows, and the edge that watches the folder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/arguments.h"

namespace Hold {

// The hold file's name: the program's file name with ".hold" added
// ("c:\\kiosk\\player.exe" -> "player.exe.hold"); "" without a program.
std::string FileName(const std::string& programPath, Arguments::CharStep step);

// The hold record's text: the first line of the file's text (ANSI code page),
// ended by CR, LF or a zero byte, at most kLongestText characters.
constexpr std::size_t kLongestText = 200;
std::string FirstLine(const std::string& text, Arguments::CharStep step);

// Whole minutes of a hold that lasted `ms`, rounded down.
std::uint64_t HeldMinutes(std::uint64_t ms);

// Platform layer (hold_win.cpp).
// Watches the watchdog's folder (with its trailing separator) for the file
// `fileName`: the keeper's waits end when the file comes or goes. Without it,
// or when the folder cannot be watched, Requested() stays false.
void Watch(const std::string& folder, const std::string& fileName);
// Whether the file is there, as the last change of the folder showed it.
bool Requested();
// True when the file is to be looked for but its folder cannot be watched:
// the waits do not end when it comes, and the keeper looks for it every
// kLookMs (a look is one file's attributes).
bool LooksNeeded();
constexpr std::uint64_t kLookMs = 2000;
// The file's text for the hold record (FirstLine of it, read in any
// encoding the settings file may have); "" when it cannot be read.
std::string Text();

}  // namespace Hold
