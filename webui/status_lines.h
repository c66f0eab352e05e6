#pragma once
// The status lines that every WebUI client prints alike: how a list read
// ended, a refused login, a refresh that got no list. Each goes to the
// `StatusOutput` it is given, in the colour it names.

#include <functional>
#include <string>
#include <string_view>

#include "webui/torrent_list.h"
#include "webui/webui_services.h"

namespace corvane {

// `line` in red, brighter with `intensity`, as it stands.
void printRed(const StatusOutput& output, std::string_view line, bool intensity = false);

// How a list read ended: Read prints red "* Retrieved list of N torrents."
// (N `reading.count`); NotParsed prints "* Failed to parse JSON!" (red and
// intensity), then red "* The following JSON failed to parse:" and, on the
// next line, what `sample` returns (called only then); Malformed prints
// "* Malformed JSON response!" (red and intensity). True only for Read.
bool printListReading(const StatusOutput& output, const ListReading& reading,
                      const std::function<std::string()>& sample);

// Red "* The WebUI refused the login (HTTP <status>): check User and Pass."
// when `status` is not 0; nothing when it is.
void printRefusedLogin(const StatusOutput& output, int status);

// Red "* Couldn't get the list of torrents!".
void printNoList(const StatusOutput& output);

}  // namespace corvane
