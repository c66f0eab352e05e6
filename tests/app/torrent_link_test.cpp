#include "app/torrent_link.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

// The link is the first word that qualifies, taken whole; the other words
// of the message never reach the torrent client.
TEST(FindTorrentLink, FindsTheFirstWordThatIsALink) {
  const std::string btih = "magnet:?xt=urn:btih:0123456789abcdef";
  const struct {
    std::string text;
    std::string withoutMagnet;  // the link found; empty: none
    std::string withMagnet;
  } rows[] = {
      {"http://x/a.torrent", "http://x/a.torrent", "http://x/a.torrent"},
      {"please add " + btih + " thanks", "", btih},
      {"get this http://x/a.Torrent now", "http://x/a.Torrent", "http://x/a.Torrent"},
      {"http://x/a.TORRENT", "http://x/a.TORRENT", "http://x/a.TORRENT"},
      {"http://x/a.torrents?id=1 is new", "http://x/a.torrents?id=1", "http://x/a.torrents?id=1"},
      {"at the end:\thttp://x/a.torrent", "http://x/a.torrent", "http://x/a.torrent"},
      {"\t http://x/a.torrent\r\n", "http://x/a.torrent", "http://x/a.torrent"},
      {"one\vhttp://x/a.torrent\ftwo", "http://x/a.torrent", "http://x/a.torrent"},
      {"line\nhttp://x/a.torrent\rmore", "http://x/a.torrent", "http://x/a.torrent"},
      {"x.torrentfile", "x.torrentfile", "x.torrentfile"},  // ".torrent" inside a word
      {"MAGNET:?XT=urn:btih:abc", "", "MAGNET:?XT=urn:btih:abc"},
      {"Magnet:?", "", "Magnet:?"},
      {"a=magnet:?xt=urn:btih:abc", "", ""},  // "magnet:?" not at the word's start
      {"'magnet:?xt=urn:btih:abc'", "", ""},
      {"magnet:xt=urn:btih:abc", "", ""},  // no "?"
      {"magnet :?xt", "", ""},
      {"magnet:?xt=urn:btih:abc&dn=a.torrent", "magnet:?xt=urn:btih:abc&dn=a.torrent",
       "magnet:?xt=urn:btih:abc&dn=a.torrent"},
      // Two links: the first one, whichever kind comes first.
      {"http://x/1.torrent http://x/2.torrent", "http://x/1.torrent", "http://x/1.torrent"},
      {btih + " http://x/2.torrent", "http://x/2.torrent", btih},
      {"", "", ""},
      {" \t\r\n", "", ""},
      {"hello there", "", ""},
      {".torrent", ".torrent", ".torrent"},
      // Only ASCII letters match in another case.
      {"http://x/\xc3\xa9.t\xc3\xb6rrent", "", ""},
      {"m\xc3\xa1gnet:?xt", "", ""},
      // Bytes from 0x80 up are no white space: they stay in the word.
      {"\xa0http://x/a.torrent\xa0", "\xa0http://x/a.torrent\xa0", "\xa0http://x/a.torrent\xa0"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(findTorrentLink(row.text, false), row.withoutMagnet);
    EXPECT_EQ(findTorrentLink(row.text, true), row.withMagnet);
  }
}

}  // namespace
}  // namespace corvane
