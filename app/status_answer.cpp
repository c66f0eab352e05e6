#include "app/status_answer.h"

#include <algorithm>

#include "util/ascii_case.h"
#include "util/format.h"
#include "util/text_scan.h"

namespace corvane {
namespace {

// "<name> (<p>%)". Whole per mille only: 999.6 must not read as 100.0% while
// the torrent is still downloading.
std::string progressEntry(const TorrentProgress& torrent) {
  const long long perMille = torrent.progress > 0 ? static_cast<long long>(torrent.progress) : 0;
  // The name is joined as it stands, not formatted: it may hold a zero byte.
  return torrent.name + formatString(" (%lld.%lld%%)", perMille / 10, perMille % 10);
}

}  // namespace

std::optional<std::vector<TorrentProgress>> listedProgress(const RefreshState& state) {
  if (!state.listedAt) return std::nullopt;
  const std::vector<TorrentInfo>& known = state.previous.torrents();
  std::vector<const TorrentInfo*> shown;
  for (std::size_t i = 0; i < known.size(); ++i) {
    if (sightingOf(state, i).listing != Listing::Missing) shown.push_back(&known[i]);
  }
  std::sort(shown.begin(), shown.end(),
            [](const TorrentInfo* a, const TorrentInfo* b) { return shownBefore(*a, *b); });
  std::vector<TorrentProgress> torrents;
  torrents.reserve(shown.size());
  for (const TorrentInfo* torrent : shown) {
    torrents.push_back({std::string(torrent->name), torrent->progress});
  }
  return torrents;
}

bool isStatusRequest(std::string_view text) {
  return equalsIgnoringAsciiCase(trimBlanks(text, " \t\r\n"), "!status");
}

std::string statusAnswer(const std::optional<std::vector<TorrentProgress>>& torrents,
                         std::size_t limit, const WireLength& wireLength) {
  if (!torrents) return std::string(listNotReadAnswer);
  std::vector<const TorrentProgress*> downloading;
  for (const TorrentProgress& torrent : *torrents) {
    if (torrent.progress < 1000) downloading.push_back(&torrent);
  }
  if (downloading.empty()) {
    return formatString("All %zu torrents have finished downloading.", torrents->size());
  }
  std::string line =
      formatString("%zu of %zu torrents downloading: ", downloading.size(), torrents->size());
  // The whole line is measured at each step rather than adding up the
  // entries' lengths: the measure belongs to the caller and need not add up.
  constexpr std::string_view cutMark = ", ...";
  std::size_t shown = 0;
  for (const TorrentProgress* torrent : downloading) {
    const std::string entry = (shown == 0 ? "" : ", ") + progressEntry(*torrent);
    if (shown + 1 == downloading.size()) {
      if (wireLength(line + entry) <= limit) return line + entry;
      break;
    }
    if (wireLength(line + entry + std::string(cutMark)) > limit) break;
    line += entry;
    ++shown;
  }
  return line + (shown == 0 ? "..." : std::string(cutMark));
}

}  // namespace corvane
