#pragma once
// The WebUI's list reply read as it arrives: a sink for the exchange
// (webui/http_reply_sink.h) that finds the JSON text in the reply and reads
// the torrent list from it as it comes, holding no reply and no document.
// What it makes of a reply is exactly what the reply held whole would give:
// `readTorrentList` of `jsonTextOf` the reply, `httpStatusOf` the reply, and
// the sample of the JSON text shown when it fails to parse.

#include <cstddef>
#include <string>
#include <string_view>

#include "json/json_event_reader.h"
#include "platform/tick.h"
#include "webui/http_reply_sink.h"
#include "webui/torrent_list.h"
#include "webui/torrent_list_stream.h"
#include "webui/torrent_snapshot.h"

namespace corvane {

class ListReplyReader final : public HttpReplySink {
 public:
  // Reads a list timed by `clock` (see `TorrentListStream`), built in the
  // memory of `storage`. Keeps the first `sampleBytes` bytes of the JSON
  // text for `jsonSample`.
  ListReplyReader(const Clock& clock, std::size_t sampleBytes, TorrentSnapshot storage = TorrentSnapshot());
  ListReplyReader(const ListReplyReader&) = delete;
  ListReplyReader& operator=(const ListReplyReader&) = delete;

  // Takes the next bytes of the reply (status line and header fields
  // included, as `HttpReplyReader::take` gives them). False once the list
  // has passed its bounds (`maxListTorrents`, `maxListTextBytes`): the
  // reply is then too large, and reading it stops. A single string or key
  // longer than `maxListTextBytes` fails the JSON text instead.
  bool accept(std::string_view bytes) override;

  // `httpStatusOf` the reply so far.
  int status() const;

  // The reply has ended: the list as `readTorrentList(jsonTextOf(reply))`
  // reads it, `snapshot` replaced on Read and untouched otherwise; a list
  // that passed its bounds is NotParsed, as a reply cut by a limit is.
  // Call once.
  ListReading finish(TorrentSnapshot& snapshot);

  // `finish` in bounded steps, as `TorrentListStream::startFinish`,
  // `finishStep` and `finished` make it: once the reply has ended,
  // `startFinish` once, `finishStep` until it returns true, then
  // `finished`.
  void startFinish();
  bool finishStep(std::size_t budget) { return list_.finishStep(budget); }
  ListReading finished(TorrentSnapshot& snapshot);

  // `displayableSample(jsonTextOf(reply), maxBytes)` of the reply so far,
  // for `maxBytes` below the `sampleBytes` given.
  std::string jsonSample(std::size_t maxBytes) const;

  // The memory the list was built in (after `finish`), for the next one.
  TorrentSnapshot takeStorage() { return list_.takeStorage(); }

 private:
  void takeText(std::string_view text);
  void watchStatusLine(std::string_view bytes);

  TorrentListStream list_;
  JsonEventReader json_;
  bool parsed_ = false;  // the reply ended with a JSON text read whole and the list in bounds
  std::size_t sampleBytes_;

  // The first line: the bytes after its first blank, enough of them for
  // the status code (and a CR that ends the line there).
  bool lineEnded_ = false;
  bool blankSeen_ = false;
  std::string afterBlank_;

  // The JSON text: from the first "{" of the reply to its last "}".
  bool inText_ = false;
  std::size_t textBytes_ = 0;     // from the first "{" to the end so far
  bool closed_ = false;           // a "}" came after the first "{"
  std::size_t lastClose_ = 0;     // offset of the last one in the text
  std::string sample_;            // the text's first bytes
};

}  // namespace corvane
