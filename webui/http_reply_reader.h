#pragma once
// One HTTP reply read as it arrives, piece by piece: it tells when the reply
// is complete by its own framing (a Content-Length, or the chunked transfer
// coding) and hands it over the way the callers read replies: the final
// reply's status line and header fields exactly as received (any interim
// 1xx reply before it left out), then the body with any chunked framing
// undone. No socket and no clock: the exchange feeds it. It holds the reply,
// or hands it on to a sink (webui/http_reply_sink.h) as it comes, holding
// only a header section until it is known to be the final reply's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "webui/http_reply_sink.h"

namespace corvane {

// Longest chunk-size line taken, extensions included, and longest trailer
// section; a longer one makes the framing malformed.
constexpr std::size_t httpMaxChunkLineBytes = 4096;
constexpr std::size_t httpMaxTrailerBytes = 4096;

// The status code of the status line that opens `reply` (a reply as
// `HttpReplyReader::take` gives it, "HTTP/1.1 401 Unauthorized" first): its
// three digits after the first blank; 0 when the line has none there.
int httpStatusOf(std::string_view reply);

class HttpReplyReader {
 public:
  // Takes at most `maxBytes`: the header sections of interim replies, which
  // are not handed over, plus the final header section and the body as
  // handed over. What would go beyond is dropped and `isOverLimit` turns
  // true. No size the reply announces is trusted beyond it.
  explicit HttpReplyReader(std::size_t maxBytes);

  // Hands the reply on to `sink` (which must outlive the reader) instead of
  // holding it: the final header section once it has ended (or, for a
  // reply that is not HTTP, from its first byte), then the body as it
  // arrives. `maxBytes` then bounds what is held, the header sections;
  // the body is bounded by the sink alone (`HttpReplySink::accept`
  // refusing counts as over the limit).
  HttpReplyReader(std::size_t maxBytes, HttpReplySink& sink);

  // Takes the next received bytes, in arrival order. The cost is in
  // proportion to `bytes`: what is held is never scanned again. Once the
  // reply is complete, malformed or over the limit, bytes are ignored; so
  // are bytes beyond the end the framing gives.
  void append(std::string_view bytes);

  // True once the whole reply is here by its framing: the header section and
  // Content-Length body bytes; or, chunked, the last (zero-size) chunk and the
  // trailer section; or the header section alone for a status that has no
  // body (204, 304). A reply with neither framing, with a Content-Length
  // that is not a number (or two that differ), or one that is not HTTP, is
  // never complete here: it ends with the close, which the exchange sees.
  // An interim reply (any 1xx status but 101) is read past: its head is
  // dropped once it ends and the reply after it is read in its place.
  bool isComplete() const { return phase_ == Phase::Complete; }

  // True once the chunked framing broke: a chunk size that is not
  // hexadecimal or overflows, a chunk not followed by its line end, a
  // chunk-size line or trailer section over its limit. What was decoded
  // before the damage is kept; nothing more is taken.
  bool isMalformed() const { return phase_ == Phase::Malformed; }

  // True once more than the limit was offered; the first `maxBytes` are
  // taken.
  bool isOverLimit() const { return overLimit_; }

  // True while more bytes can still change the reply: none of the three
  // states above.
  bool wantsMore() const;

  // The Content-Length of the reply once its header section is in, at most
  // what the limit leaves after the header section (to size a buffer by);
  // 0 when it has none or is chunked. The reader reserves that much itself
  // (without a sink).
  std::size_t announcedBodySize() const { return announced_; }

  // Bytes held: what `take` would return (no interim head among them); with
  // a sink, those held and those handed on.
  std::size_t size() const { return handedOn_ + held_.size(); }

  // The reply so far: the status line and header fields (and the empty
  // line after them) exactly as received, those of the final reply once an
  // interim one has ended; then the body: as received, up to its
  // Content-Length when it has one; decoded when chunked (the chunks joined,
  // chunk extensions and trailer fields dropped). A reply cut short by the
  // close or the limit gives what had arrived, or been decoded, by then.
  // Leaves the reader as newly made, with the same limit. With a sink, what
  // is still held (a header section cut short) is handed on instead, and
  // the result is empty.
  std::string take();

 private:
  enum class Phase {
    Head,        // in the status line or header fields
    UntilClose,  // no framing: everything is the reply
    Length,      // Content-Length body bytes to come
    Chunked,     // in the chunked body
    Complete,
    Malformed,
  };
  // Where the chunked decoder stands.
  enum class ChunkStep {
    Size,       // hex digits of the size
    SizeTail,   // blanks after the size
    Extension,  // after ";" up to the line end
    SizeLf,     // a CR ended the size line; LF must follow
    Data,       // `chunkLeft_` data bytes to come
    DataCr,     // the line end after the data
    DataLf,     // a CR followed the data; LF must follow
    Trailer,    // in the trailer section, `lineBytes_` into a line
    TrailerLf,  // a CR ended a trailer line; LF must follow
  };

  // Each takes bytes from the front of `bytes` and returns how many.
  std::size_t appendHead(std::string_view bytes);
  std::size_t appendChunked(std::string_view bytes);
  // Appends to `held_` within the limit, or hands on to the sink past the
  // header section.
  void hold(std::string_view bytes);
  void handOn(std::string_view bytes);
  void handOnHeld();
  void readHeaderLine(std::string_view line);
  void endHead(std::size_t headEnd);
  void readSizeLineByte(char c);
  void readSizeTailByte(char c);
  void endSizeLine();
  void readTrailerByte(char c);
  void fail() { phase_ = Phase::Malformed; }

  std::size_t maxBytes_;
  HttpReplySink* sink_ = nullptr;
  std::size_t handedOn_ = 0;
  std::string held_;
  Phase phase_ = Phase::Head;
  bool overLimit_ = false;
  std::size_t announced_ = 0;

  // Header section state.
  std::size_t dropped_ = 0;       // bytes of interim heads taken and not held
  std::size_t lineStart_ = 0;     // in `held_`, of the line being received
  bool statusLineSeen_ = false;
  int status_ = 0;                // 0 when the status line has no code
  bool chunked_ = false;          // the last transfer coding is chunked
  bool hasTransferEncoding_ = false;
  bool hasLength_ = false;
  bool badLength_ = false;
  std::uint64_t length_ = 0;      // saturates
  std::uint64_t lengthLeft_ = 0;  // body bytes still to come

  // Chunked body state.
  ChunkStep chunkStep_ = ChunkStep::Size;
  std::uint64_t chunkLeft_ = 0;   // the size while its digits come, then the data left
  std::size_t sizeDigits_ = 0;
  std::size_t lineBytes_ = 0;     // of the chunk-size line or trailer line so far
  std::size_t trailerBytes_ = 0;
};

}  // namespace corvane
