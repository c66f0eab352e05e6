#pragma once
// The configuration file, corvane.conf: a JSON object with the WebUI's and
// the hub's connection settings, the refresh period and two switches, and
// three optional members on what hub users may ask for by private message.
// It is used all or nothing: one missing or mistyped member, or an optional
// member present with another kind, brings back every default. When a file
// cannot be used, the loader says why in one sentence for the user, naming
// the first fault it found.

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

// The text of the file at `path` as the loader reads it: its bytes as they
// stand in the file (line ends included as written), up to its first zero
// byte. False (and `text` emptied) when the file cannot be opened, cannot be
// read (a folder) or is empty, or is too large to hold; `problem` then says
// which, as one of:
//   "no such file."                      nothing at `path` (or a folder on
//                                        the way to it is missing)
//   "a folder, not a file."
//   "cannot be read (permission denied)."
//   "cannot be read."                    any other reason to refuse it
//   "too large to read."
//   "empty file."                        no byte at all
// True leaves `problem` empty.
bool readConfigText(const std::string& path, std::string& text, std::string& problem);

// Fills `settings` from a configuration text. True: every field comes from
// the text, and `problem` is empty. False: every field holds its default;
// so it is when the text is no JSON object, when a member is missing or of
// another kind, and when a port (after truncation) lies outside 1 to 65535.
// `problem` then names the first fault, members checked in this order:
// "uTorrent" and its Address, Port, User, Pass, API; "DC" and its Address,
// Port, User, Pass; the DC group's optional Protocol, Encoding and
// KeyPrint; RefreshTimeMinutes, UseColour, AllowAddTorrentByPM, AddTorrentNicks,
// AcceptMagnetLinks, AllowStatusByPM. It is one of:
//   "not a JSON object (at byte N)."   the first byte after any white space,
//                                      at offset N, is not "{", or there is
//                                      none
//   "not JSON (at byte N)."            the object cannot be read: the reader
//                                      stopped after its first N bytes (N is
//                                      the text's length when it ends early)
//   "\"uTorrent\" is missing."         and so for every required member;
//   "\"DC\" / \"Pass\" is missing."    a member of a group names the group
//   "\"DC\" must be an object."
//   "\"DC\" / \"User\" must be a string."
//   "\"DC\" / \"Port\" must be a number from 1 to 65535."  not a number, or
//                                      out of range after truncation
//   "\"uTorrent\" / \"API\" must be \"uTorrent\", \"qBittorrent\" or
//   \"Transmission\"."                  the optional API present as anything
//                                      else (letter case is ignored)
//   "\"DC\" / \"Protocol\" must be \"NMDC\", \"ADC\", \"NMDCS\" or \"ADCS\"."
//                                      present as anything but one of
//                                      those names (letter case ignored)
//   "\"DC\" / \"Encoding\" must be a string."
//   "\"DC\" / \"Encoding\" must be \"UTF-8\" or a code page such as
//    \"CP1251\" or \"KOI8-R\"."        a name `codePageByName` does not know
//   "\"DC\" / \"Encoding\" names \"<name>\", which this system cannot
//    convert."
//                                      a code page the system lacks, named
//                                      as `codePageName` writes it
//   "\"DC\" / \"Encoding\" must be \"UTF-8\" on an ADC hub: ADC speaks
//    nothing else."                    a code page with Protocol "ADC" or
//                                      "ADCS"
//   "\"DC\" / \"KeyPrint\" must be \"SHA256/\" and 52 base32 characters."
//                                      present as anything but a key
//                                      print (see net/key_print.h)
//   "\"DC\" / \"KeyPrint\" is checked only over TLS: set \"Protocol\" to
//    \"NMDCS\" or \"ADCS\"."              a key print for a hub outside TLS
//   "\"RefreshTimeMinutes\" must be a number."
//   "\"UseColour\" must be true or false."   and so the other switches,
//                                      AcceptMagnetLinks and
//                                      AllowStatusByPM too when present
//   "\"AddTorrentNicks\" must be a list of strings."  present as anything
//                                      else, or holding anything but strings
// Keys of the text never appear in `problem`, only the names above.
// Throws std::bad_alloc when memory runs out, as `JsonObject::parse` does.
bool parseSettings(std::string_view text, Settings& settings, std::string& problem);

// Fills `settings` from the file at `path`: `readConfigText`, then
// `parseSettings`. On false every field holds its default and `problem` is
// the sentence of whichever refused the file.
bool loadSettingsFrom(const std::string& path, Settings& settings, std::string& problem);

// Fills `globalSettings` from the configuration file at `path` (relative to
// the working directory, or absolute), once at start-up, as
// `loadSettingsFrom` does.
bool loadSettings(const std::string& path, std::string& problem);

}  // namespace corvane
