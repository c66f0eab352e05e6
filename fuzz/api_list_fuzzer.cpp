// Fuzzes the reading of qBittorrent's and Transmission's list replies as
// the API client reads them: the reply handed to `ApiListReader` as it
// arrives, whole and in chunkings drawn from the input, which must give the
// same outcome, count, snapshot and sample; the records it gives must be
// records a snapshot can hold (progress from 0 to 1000, no more records
// than entries). The API then decides on the reply's head as it would
// after a list request.
//
// The first byte picks the API (even: qBittorrent, odd: Transmission) and
// the chunk sizes of the cut reading; the rest is the reply.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/tick.h"
#include "tests/support/torrent_info_compare.h"
#include "webui/api_list_reader.h"
#include "webui/qbittorrent_api.h"
#include "webui/transmission_api.h"

namespace corvane {
namespace {

using fuzz::require;

struct Read {
  ListReading reading;
  TorrentSnapshot snapshot;
  std::string sample;
};

// `reply` through a new reader, in pieces of `piece` bytes (0: whole).
Read readIn(const TorrentApi& api, std::string_view reply, std::size_t piece) {
  const Clock clock = [] { return 0u; };
  ApiListReader reader(api, clock, 1004);
  if (piece == 0) piece = reply.size() + 1;
  for (std::size_t at = 0; at < reply.size(); at += piece) {
    if (!reader.accept(reply.substr(at, piece))) break;
  }
  Read read;
  read.reading = reader.finish(read.snapshot);
  read.sample = reader.bodySample(1000);
  return read;
}

}  // namespace
}  // namespace corvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  if (size == 0) return 0;
  const std::uint8_t pick = data[0];
  const std::string_view reply(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::unique_ptr<TorrentApi> api;
  if (pick % 2 == 0) {
    api = std::make_unique<QbittorrentApi>();
  } else {
    api = std::make_unique<TransmissionApi>();
  }
  const Read whole = readIn(*api, reply, 0);
  const Read cut = readIn(*api, reply, 1 + pick / 2 % 13);
  require(whole.reading.outcome == cut.reading.outcome, "the cut reading gives the same outcome");
  require(whole.reading.count == cut.reading.count, "the cut reading gives the same count");
  require(whole.snapshot == cut.snapshot, "the cut reading gives the same snapshot");
  require(whole.sample == cut.sample, "the cut reading gives the same sample");
  if (whole.reading.outcome == ListOutcome::Read) {
    require(whole.snapshot.torrents().size() <= whole.reading.count, "no more records than entries");
    for (const TorrentInfo& torrent : whole.snapshot.torrents()) {
      require(torrent.progress >= 0 && torrent.progress <= 1000, "progress in per mille");
      require(!torrent.completedAt || *torrent.completedAt >= 0, "no negative completion time");
    }
  }
  ApiOperation operation;
  api->begin(operation);
  ApiReply head;
  head.replied = !reply.empty();
  const Clock clock = [] { return 0u; };
  ApiListReader reader(*api, clock, 0);
  reader.accept(reply);
  head.text = reader.head();
  api->afterReply(operation, head);
  return 0;
}
