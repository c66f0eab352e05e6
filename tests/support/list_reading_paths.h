#pragma once
// The two ways of reading a list reply that must agree: the reply held
// whole (`HttpReplyReader::take`, then `readTorrentList` of its JSON text)
// and the reply read as it arrives (`HttpReplyReader` handing it to a
// `ListReplyReader`), for the differential test and the fuzz target.

#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/tick.h"
#include "tests/support/torrent_info_compare.h"
#include "util/console.h"
#include "webui/http_reply_reader.h"
#include "webui/list_reply_reader.h"
#include "webui/token_reply.h"
#include "webui/torrent_list.h"
#include "webui/webui_client.h"

namespace corvane::test {

// What a reading gives the client: what it prints and keeps.
struct ListResult {
  bool overLimit = false;     // "* Reply too large."
  int refusedLogin = 0;       // the code of "* The WebUI refused the login ..."
  ListReading reading;
  TorrentSnapshot snapshot;   // as a snapshot given to the reading comes out
  std::string sample;         // the dump of a text that failed to parse
};

// A snapshot the readings start from, which a failed one leaves as it is.
inline TorrentSnapshot startingSnapshot() { return TorrentSnapshot({{"Old", "kept", 500}}, false); }

// The reply held whole: `wire` framed by a reader of `maxBytes`.
inline ListResult readHeldWhole(std::string_view wire, const Clock& clock,
                                std::size_t maxBytes = httpMaxReplyBytes) {
  HttpReplyReader framing(maxBytes);
  framing.append(wire);
  ListResult result;
  result.overLimit = framing.isOverLimit();
  const std::string reply = framing.take();
  result.refusedLogin = refusedLoginStatus(reply);
  result.snapshot = startingSnapshot();
  result.reading = readTorrentList(jsonTextOf(reply), result.snapshot, clock);
  result.sample = displayableSample(jsonTextOf(reply), WebuiClient::maxDumpedReplyBytes);
  return result;
}

// The reply read as it arrives, `wire` cut into pieces of the sizes in
// `pieces` (used in turn, again from the first when they run out; no
// pieces: whole).
inline ListResult readAsItArrives(std::string_view wire, const Clock& clock,
                                  const std::vector<std::size_t>& pieces = {}) {
  ListReplyReader list(clock, WebuiClient::maxDumpedReplyBytes + 1);
  HttpReplyReader framing(httpMaxReplyBytes, list);
  for (std::size_t at = 0, i = 0; at < wire.size() && framing.wantsMore(); ++i) {
    const std::size_t size = pieces.empty() ? wire.size() : pieces[i % pieces.size()];
    framing.append(wire.substr(at, size == 0 ? 1 : size));
    at += size == 0 ? 1 : size;
  }
  ListResult result;
  result.overLimit = framing.isOverLimit();
  framing.take();
  result.refusedLogin = refusedLoginCode(list.status());
  result.snapshot = startingSnapshot();
  result.reading = list.finish(result.snapshot);
  result.sample = list.jsonSample(WebuiClient::maxDumpedReplyBytes);
  return result;
}

// What differs between two readings, in words; empty when nothing does.
// The sample matters only where the client shows it, on NotParsed.
inline std::string differenceOf(const ListResult& held, const ListResult& streamed) {
  std::ostringstream out;
  if (held.overLimit != streamed.overLimit) out << "over limit " << held.overLimit << " / " << streamed.overLimit << "; ";
  if (held.refusedLogin != streamed.refusedLogin) {
    out << "refused login " << held.refusedLogin << " / " << streamed.refusedLogin << "; ";
  }
  if (held.reading.outcome != streamed.reading.outcome) {
    out << "outcome " << static_cast<int>(held.reading.outcome) << " / "
        << static_cast<int>(streamed.reading.outcome) << "; ";
  }
  if (held.reading.count != streamed.reading.count) {
    out << "count " << held.reading.count << " / " << streamed.reading.count << "; ";
  }
  if (!(held.snapshot == streamed.snapshot)) out << "snapshot " << held.snapshot << " / " << streamed.snapshot << "; ";
  if (held.reading.outcome == ListOutcome::NotParsed && held.sample != streamed.sample) {
    out << "sample [" << held.sample << "] / [" << streamed.sample << "]; ";
  }
  return out.str();
}

}  // namespace corvane::test
