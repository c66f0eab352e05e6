#pragma once
// The configuration file, corvane.conf: a JSON object with the WebUI's and
// the hub's connection settings, the refresh period and two switches, and
// three optional members on what hub users may ask for by private message.
// It is used all or nothing: one missing or mistyped member, or an optional
// member present with another kind, brings back every default.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/settings.h"

namespace corvane {

// The name of the configuration file, looked for in the working directory.
inline constexpr const char* configFileName = "corvane.conf";

// A JSON number as a 32-bit setting: truncated toward zero, clamped to the
// 32-bit signed range; NaN gives 0.
std::int32_t toInt32(double number);

// The text of the file at `path` as the loader reads it: everything before
// its first zero byte. False (and `text` emptied) when the file cannot be
// opened, cannot be read (a folder) or is empty, or is too large to hold.
bool readConfigText(const std::string& path, std::string& text);

// Fills `settings` from a configuration text. True: every field comes from
// the text. False: every field holds its default; so it is when a member is
// missing or of another kind, and when a port (after truncation) lies
// outside 1 to 65535.
bool parseSettings(std::string_view text, Settings& settings);

// Fills `settings` from the file at `path`, as `parseSettings` does; false
// also when the file cannot be read.
bool loadSettingsFrom(const std::string& path, Settings& settings);

// Fills `globalSettings` from the configuration file at `path` (relative to
// the working directory, or absolute), once at start-up; by default
// corvane.conf in the working directory. True: every field comes from the
// file. False (the file cannot be read, or `parseSettings` refuses its
// text): every field holds its default.
bool loadSettings(const std::string& path = configFileName);

}  // namespace corvane
