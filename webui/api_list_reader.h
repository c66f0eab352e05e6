#pragma once
// The list reply of a kept-alive API read as it arrives: a sink for the
// exchange (webui/http_reply_sink.h) that keeps the reply's header section
// for the API's decisions (its status, a session id, whether the peer
// closes) and feeds the body, between the API's prefix and suffix, to the
// streaming JSON reader and the API's `TorrentListEvents`. No reply and no
// document are held: only the header section, the entries read and the
// first bytes of the body, to show should it not parse.

#include <cstddef>
#include <string>
#include <string_view>

#include "json/json_event_reader.h"
#include "platform/tick.h"
#include "webui/http_reply_sink.h"
#include "webui/torrent_api.h"
#include "webui/torrent_list.h"
#include "webui/torrent_list_events.h"
#include "webui/torrent_snapshot.h"

namespace corvane {

class ApiListReader final : public HttpReplySink {
 public:
  // Reads `api`'s list timed by `clock`; both must outlive the reader.
  // Keeps the first `sampleBytes` bytes of the body for `bodySample`.
  ApiListReader(const TorrentApi& api, const Clock& clock, std::size_t sampleBytes);
  ApiListReader(const ApiListReader&) = delete;
  ApiListReader& operator=(const ApiListReader&) = delete;

  // Ready for another reply, keeping its memory.
  void reset();

  // Takes the next bytes of the reply, status line and header fields first.
  // False once the list has passed its bounds (`maxListTorrents`,
  // `maxListTextBytes`): reading stops, and the reply is too large.
  bool accept(std::string_view bytes) override;

  // The status line and header fields received (up to and with the empty
  // line that ends them), as a reply held whole would begin.
  const std::string& head() const { return head_; }

  // The reply has ended: the list as `TorrentListEvents::finish` gives it,
  // `snapshot` replaced on Read and untouched otherwise; a body that is no
  // JSON document, or a list past its bounds, is NotParsed. Call once per
  // reply.
  ListReading finish(TorrentSnapshot& snapshot);

  // `displayableSample` of the body so far, for `maxBytes` up to the
  // `sampleBytes` given.
  std::string bodySample(std::size_t maxBytes) const;

 private:
  void takeBody(std::string_view bytes);

  const TorrentApi& api_;
  TorrentListEvents events_;
  JsonEventReader json_;
  std::size_t sampleBytes_;
  std::string head_;
  bool inBody_ = false;
  std::size_t bodyBytes_ = 0;
  std::string sample_;  // the body's first bytes
};

}  // namespace corvane
