#pragma once
// The configuration file, corvane.conf: a JSON object with the WebUI's and
// the hub's connection settings, the refresh period and two switches. It is
// used all or nothing: one missing or mistyped member brings back every
// default.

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
// the text. False: every field holds its default.
bool parseSettings(std::string_view text, Settings& settings);

// Fills `settings` from the file at `path`, as `parseSettings` does; false
// also when the file cannot be read.
bool loadSettingsFrom(const std::string& path, Settings& settings);

// Fills `globalSettings` from corvane.conf in the working directory, once at
// start-up. True: every field comes from the file. False: every field holds
// its default.
bool loadSettings();

}  // namespace corvane
