#pragma once
// The answer to a hub user's "!status" private message: how far the
// torrents of the last good list have got, in one line that fits a private
// message.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/refresh.h"
#include "hub/chat_escape.h"
#include "hub/hub_limits.h"

namespace corvane {

// One torrent of the last good list, as the status answer shows it.
struct TorrentProgress {
  std::string name;
  double progress = 0;  // per mille; 1000 means complete
};

// The torrents the last good list shows in `state`, each once (two of one
// name are two), in the order `shownBefore` gives: those it held, and those
// it was cut before that the list before showed; not those kept only for
// comparison because a list lacked them. None before the first good list.
std::optional<std::vector<TorrentProgress>> listedProgress(const RefreshState& state);

// The longest status answer, in bytes as it goes to the hub (escaped): the
// hub client's own limit on a private text, since hubs drop longer ones.
inline constexpr std::size_t maxStatusAnswerBytes = maxPrivateTextBytes;

// The answer before the first good list has been read.
inline constexpr std::string_view listNotReadAnswer = "The torrent list has not been read yet.";

// The length of a text as it goes to the hub.
using WireLength = std::function<std::size_t(std::string_view)>;

// True when the whole of `text`, spaces, tabs, CR and LF around it ignored,
// is "!status" in any ASCII letter case.
bool isStatusRequest(std::string_view text);

// The status line for `torrents` (the last good list, in its order), or
// `listNotReadAnswer` when there is none yet. With some below 1000 per
// mille: "<d> of <n> torrents downloading: <name> (<p>%), ..." naming those
// in order, the progress in per cent with one decimal (455 gives "45.5%",
// fractions of a per mille cut off, below 0 shown as 0). With none:
// "All <n> torrents have finished downloading.". A line whose `wireLength`
// would pass `limit` ends after the last entry with which it, followed by
// ", ...", fits; when not even the first fits, the line is
// "<d> of <n> torrents downloading: ...", whatever its length.
std::string statusAnswer(const std::optional<std::vector<TorrentProgress>>& torrents,
                         std::size_t limit = maxStatusAnswerBytes,
                         const WireLength& wireLength = escapedChatSize);

}  // namespace corvane
