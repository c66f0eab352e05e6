#include "webui/torrent_list_stream.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/torrent_info_compare.h"

namespace corvane {
namespace {

// Events of a list entry of twelve elements, the name and label empty.
void sendEntry(JsonEvents& events) {
  events.beginArray();
  for (int i = 0; i < 12; ++i) {
    if (i == 2 || i == 11) {
      events.string("");
    } else {
      events.number(0);
    }
  }
  events.endContainer();
}

// The entry bound holds however little the entries keep: a clock that
// passes the processing limit at once leaves one stored, and the count
// still stops the list one entry past the bound.
TEST(TorrentListStream, PassesItsBoundOneEntryPastTheMostTorrents) {
  std::uint32_t now = 0;
  TorrentListStream stream([&now] { return now += listProcessingLimitMs + 1; });
  stream.beginObject();
  stream.key("torrents");
  stream.beginArray();
  for (std::size_t i = 0; i < maxListTorrents; ++i) sendEntry(stream);
  EXPECT_FALSE(stream.isOverBound());
  sendEntry(stream);
  EXPECT_TRUE(stream.isOverBound());
}

}  // namespace
}  // namespace corvane
