// Fuzzes the reading of the WebUI's replies: the input is a token reply and
// a list reply as they come over the connection, each first framed by the
// HTTP reply reader as the exchange frames it (whole, and cut in three
// pieces, which must give the same), then read the way the WebUI client
// reads its token and list replies (the token and cookies cut out and made
// ready for the next request, the JSON text cut out and read into a
// snapshot, a failed text made printable as the console shows it). The list
// reply is also read as it arrives, in chunkings drawn from the input, and
// must give what the reply held whole gives: the same snapshot, outcome,
// count, refused login and dump.
//
// The first zero byte separates the two: the token reply is what comes
// before it, the list reply everything after it, further zero bytes
// included (a reply may hold them). Without a zero byte the whole input is
// both replies.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "util/console.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/list_reading_paths.h"
#include "tests/support/torrent_info_compare.h"
#include "webui/http_client.h"
#include "webui/http_reply_reader.h"
#include "webui/token_reply.h"
#include "webui/torrent_list.h"
#include "webui/torrent_snapshot.h"
#include "webui/url_encode.h"
#include "webui/webui_client.h"

namespace corvane {
namespace {

using fuzz::require;

bool isControl(char byte) {
  const unsigned char c = static_cast<unsigned char>(byte);
  return c < 0x20 || c == 0x7F;
}

bool isUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

bool isPathSafe(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void readTokenReply(std::string_view reply) {
  std::string token = extractToken(reply);
  if (token.empty()) return;
  encodeTokenForPath(token);
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (token[i] == '%') {
      require(i + 2 < token.size() && isUpperHex(token[i + 1]) && isUpperHex(token[i + 2]),
              "an encoded byte has two hex digits");
      i += 2;
    } else {
      require(isPathSafe(token[i]), "an encoded token holds only path-safe bytes");
    }
  }
  const std::string cookies = extractCookies(reply);
  for (const char c : cookies) require(!isControl(c), "cookies hold no control byte");

  // The next request keeps its shape whatever the token page held: one line
  // each for the request, the host, the connection, the credentials and the
  // cookies, then the empty line.
  const WebuiEndpoint endpoint{"127.0.0.1", 8080, "admin", "secret"};
  const std::string request = buildGetRequest(endpoint, "/gui/?list=1&token=" + token, cookies);
  std::size_t lines = 0;
  for (const char c : request) lines += c == '\n' ? 1 : 0;
  require(lines == (cookies.empty() ? 5u : 6u), "the request has only its own lines");
}

void readListReply(std::string_view reply) {
  const std::string_view json = jsonTextOf(reply);
  if (reply.find('{') == std::string_view::npos) {
    require(json.empty(), "no brace, no JSON text");
  } else {
    require(!json.empty() && json.front() == '{', "the JSON text begins at a brace");
    require(json.data() >= reply.data() && json.data() + json.size() <= reply.data() + reply.size(),
            "the JSON text lies inside the reply");
  }

  const TorrentSnapshot lastGood = test::snapshotOf({{"Old", "kept", 500}});
  TorrentSnapshot snapshot = lastGood;
  // Time moves on at every reading, so long lists pass the processing limit.
  std::uint32_t now = 0;
  const ListReading reading = readTorrentList(json, snapshot, [&now] { return now += 700; });
  switch (reading.outcome) {
    case ListOutcome::Read:
      require(snapshot.torrents().size() <= reading.count, "no more torrents than entries");
      for (std::size_t i = 1; i < snapshot.torrents().size(); ++i) {
        require(keyOf(snapshot.torrents()[i - 1]) < keyOf(snapshot.torrents()[i]),
                "torrents are kept in key order, once each");
      }
      break;
    case ListOutcome::NotParsed: {
      require(snapshot == lastGood, "a failed list leaves the snapshot untouched");
      constexpr std::size_t most = WebuiClient::maxDumpedReplyBytes;
      const std::string shown = displayableSample(json, most);
      for (const char c : shown) {
        require(!isControl(c) || c == '\t' || c == '\n', "a failed text prints harmlessly");
      }
      if (json.size() > most) {
        const std::string end = " ... (" + std::to_string(json.size()) + " bytes in all)";
        require(shown.size() >= end.size() && shown.substr(shown.size() - end.size()) == end,
                "a long failed text ends with its length");
        // Each byte shows as at most three (a zero byte as U+FFFD).
        require(shown.size() <= 3 * most + end.size(), "a long failed text is shown cut");
      }
      break;
    }
    case ListOutcome::Malformed:
      require(snapshot == lastGood, "a malformed list leaves the snapshot untouched");
      break;
  }
}

// Small enough that long inputs pass it.
constexpr std::size_t replyLimit = 4096;

struct Framed {
  std::string reply;
  bool complete = false;
  bool malformed = false;
  bool overLimit = false;
};

Framed frame(const std::vector<std::string_view>& pieces) {
  HttpReplyReader reader(replyLimit);
  for (const std::string_view piece : pieces) reader.append(piece);
  Framed framed{std::string(), reader.isComplete(), reader.isMalformed(), reader.isOverLimit()};
  require(reader.size() <= replyLimit, "a reply keeps within its limit");
  require(reader.wantsMore() == !(framed.complete || framed.malformed || framed.overLimit),
          "a reply wants more until it ended");
  framed.reply = reader.take();
  return framed;
}

// The reply as the exchange hands it on.
std::string framedReply(std::string_view bytes) {
  const Framed whole = frame({bytes});
  const std::size_t first = bytes.size() / 3;
  const std::size_t second = first + (bytes.size() - first) / 2;
  const Framed cut = frame({bytes.substr(0, first), bytes.substr(first, second - first),
                            bytes.substr(second)});
  require(cut.reply == whole.reply && cut.complete == whole.complete &&
              cut.malformed == whole.malformed && cut.overLimit == whole.overLimit,
          "a reply framed in pieces is the reply framed whole");
  // The head ends at the first empty line, a line end being LF with or
  // without a CR before it.
  const std::size_t bareEnd = bytes.find("\n\n");
  const std::size_t crEnd = bytes.find("\n\r\n");
  const std::size_t headSize = std::min(bareEnd == std::string_view::npos ? bareEnd : bareEnd + 2,
                                        crEnd == std::string_view::npos ? crEnd : crEnd + 3);
  // An interim reply's head is left out, so only a reply whose code does
  // not open with 1 is held to its first head.
  const std::size_t blank = bytes.find(' ');
  const bool maybeInterim = blank != std::string_view::npos && blank + 1 < bytes.size() &&
                            bytes[blank + 1] == '1';
  if (headSize <= replyLimit && bytes.substr(0, 5) == "HTTP/" && !maybeInterim) {
    require(whole.reply.substr(0, headSize) == bytes.substr(0, headSize),
            "the status line and header fields are handed on as received");
  }
  return whole.reply;
}

// Piece sizes from 1 to 64, drawn from the input's bytes so that a saved
// input replays with the same cuts.
std::vector<std::size_t> piecesFrom(std::string_view input, std::size_t salt) {
  std::vector<std::size_t> pieces;
  std::uint32_t state = 2166136261u ^ static_cast<std::uint32_t>(salt);
  for (const char c : input.substr(0, 64)) {
    state = (state ^ static_cast<unsigned char>(c)) * 16777619u;
    pieces.push_back(1 + (state >> 8) % 64);
  }
  if (pieces.empty()) pieces.push_back(1);
  return pieces;
}

void compareReadings(std::string_view listReply) {
  const Clock still = [] { return std::uint32_t{0}; };
  const test::ListResult held = test::readHeldWhole(listReply, still);
  for (std::size_t salt = 0; salt < 3; ++salt) {
    const std::vector<std::size_t> pieces =
        salt == 0 ? std::vector<std::size_t>{1} : piecesFrom(listReply, salt);
    require(test::differenceOf(held, test::readAsItArrives(listReply, still, pieces)).empty(),
            "the list read as it arrives is the list read whole");
  }
  // A clock that moves at every reading cuts both paths at the same entry
  // when there is one "torrents" member: its array is where both read it.
  const std::size_t first = listReply.find("\"torrents\"");
  if (first == std::string_view::npos || listReply.find("\"torrents\"", first + 1) != std::string_view::npos) return;
  std::uint32_t heldNow = 0;
  const test::ListResult heldCut = test::readHeldWhole(listReply, [&heldNow] { return heldNow += 700; });
  std::uint32_t now = 0;
  require(test::differenceOf(heldCut, test::readAsItArrives(listReply, [&now] { return now += 700; },
                                                            piecesFrom(listReply, 7)))
              .empty(),
          "the list read as it arrives is cut where the list read whole is");
}

}  // namespace
}  // namespace corvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t zero = input.find('\0');
  const std::string_view tokenReply = input.substr(0, zero);
  std::string_view listReply = input;
  if (zero != std::string_view::npos) listReply = input.substr(zero + 1);
  readTokenReply(framedReply(tokenReply));
  readListReply(framedReply(listReply));
  compareReadings(listReply);
  return 0;
}
