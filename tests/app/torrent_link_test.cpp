#include "app/torrent_link.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(IsTorrentLink, TorrentTextsAlwaysCountMagnetTextsOnlyWhenAccepted) {
  const struct {
    std::string text;
    bool withoutMagnet;
    bool withMagnet;
  } rows[] = {
      {"http://x/a.torrent", true, true},
      {"get this http://x/a.Torrent", true, true},
      {"http://x/a.torrents?id=1", true, true},
      {"magnet:?xt=urn:btih:0123456789abcdef", false, true},
      {"here: MAGNET:?XT=urn:btih:abc", false, true},
      {"Magnet:?", false, true},
      {"magnet:xt=urn:btih:abc", false, false},  // no "?"
      {"magnet :?xt", false, false},
      {"magnet:?xt=urn:btih:abc&dn=a.torrent", true, true},
      {"", false, false},
      {"hello there", false, false},
      {"http://x/\xc3\xa9.t\xc3\xb6rrent", false, false},
      {"m\xc3\xa1gnet:?xt", false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(isTorrentLink(row.text, false), row.withoutMagnet);
    EXPECT_EQ(isTorrentLink(row.text, true), row.withMagnet);
  }
}

}  // namespace
}  // namespace corvane
