#include "webui/http_reply_reader.h"

#include <algorithm>
#include <limits>

#include "util/ascii_case.h"
#include "util/text_scan.h"

namespace corvane {
namespace {

constexpr std::string_view httpPrefix = "HTTP/";

// The three-digit code of "HTTP/x.y SSS reason"; 0 when there is none.
int statusCode(std::string_view statusLine) {
  const std::size_t blank = statusLine.find(' ');
  if (blank == std::string_view::npos) return 0;
  const std::string_view code = statusLine.substr(blank + 1, 4);
  if (code.size() < 3 || (code.size() == 4 && code[3] != ' ')) return 0;
  int value = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (code[i] < '0' || code[i] > '9') return 0;
    value = value * 10 + (code[i] - '0');
  }
  return value;
}

// A Content-Length value: decimal digits only. Saturates rather than wraps,
// so an absurd length stays absurd.
bool parseLength(std::string_view text, std::uint64_t& length) {
  if (text.empty()) return false;
  constexpr std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    value = value > (most - digit) / 10 ? most : value * 10 + digit;
  }
  length = value;
  return true;
}

}  // namespace

int httpStatusOf(std::string_view reply) {
  std::string_view line = reply.substr(0, reply.find('\n'));
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return statusCode(line);
}

HttpReplyReader::HttpReplyReader(std::size_t maxBytes) : maxBytes_(maxBytes) {}

HttpReplyReader::HttpReplyReader(std::size_t maxBytes, HttpReplySink& sink)
    : maxBytes_(maxBytes), sink_(&sink) {}

bool HttpReplyReader::wantsMore() const {
  if (overLimit_) return false;
  return phase_ == Phase::Head || phase_ == Phase::UntilClose || phase_ == Phase::Length ||
         phase_ == Phase::Chunked;
}

void HttpReplyReader::append(std::string_view bytes) {
  while (!bytes.empty() && wantsMore()) {
    std::size_t used = bytes.size();
    switch (phase_) {
      case Phase::Head:
        used = appendHead(bytes);
        break;
      case Phase::UntilClose:
        hold(bytes);
        break;
      case Phase::Length:
        used = static_cast<std::size_t>(std::min<std::uint64_t>(lengthLeft_, bytes.size()));
        hold(bytes.substr(0, used));
        lengthLeft_ -= used;
        if (lengthLeft_ == 0 && !overLimit_) phase_ = Phase::Complete;
        break;
      case Phase::Chunked:
        used = appendChunked(bytes);
        break;
      case Phase::Complete:
      case Phase::Malformed:
        return;
    }
    bytes.remove_prefix(used);
  }
}

std::string HttpReplyReader::take() {
  HttpReplySink* const sink = sink_;
  if (sink != nullptr && !overLimit_) handOnHeld();
  std::string reply = std::move(held_);
  *this = HttpReplyReader(maxBytes_);
  sink_ = sink;
  if (sink != nullptr) return std::string();
  return reply;
}

void HttpReplyReader::handOn(std::string_view bytes) {
  if (bytes.empty()) return;
  handedOn_ += bytes.size();
  if (!sink_->accept(bytes)) overLimit_ = true;
}

// The held head is the final reply's (or the reply is no HTTP): it goes
// on, and so does everything after it.
void HttpReplyReader::handOnHeld() {
  handOn(held_);
  held_.clear();
  lineStart_ = 0;
}

void HttpReplyReader::hold(std::string_view bytes) {
  if (sink_ != nullptr && phase_ != Phase::Head) return handOn(bytes);
  const std::size_t room = maxBytes_ - dropped_ - held_.size();
  if (bytes.size() > room) {
    bytes = bytes.substr(0, room);
    overLimit_ = true;
  }
  held_.append(bytes.data(), bytes.size());
}

// Takes bytes up to and including the next line end, so that each line is
// looked at once, when its LF arrives.
std::size_t HttpReplyReader::appendHead(std::string_view bytes) {
  const std::size_t lf = bytes.find('\n');
  const std::size_t used = lf == std::string_view::npos ? bytes.size() : lf + 1;
  hold(bytes.substr(0, used));
  if (!statusLineSeen_) {
    // A reply that does not open as HTTP has no framing to go by.
    const std::string_view opening = std::string_view(held_).substr(0, httpPrefix.size());
    if (opening != httpPrefix.substr(0, opening.size())) {
      phase_ = Phase::UntilClose;
      if (sink_ != nullptr) handOnHeld();
      return used;
    }
  }
  if (lf == std::string_view::npos || overLimit_) return used;
  std::string_view line(held_.data() + lineStart_, held_.size() - 1 - lineStart_);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  lineStart_ = held_.size();
  if (!statusLineSeen_) {
    statusLineSeen_ = true;
    status_ = statusCode(line);
  } else if (line.empty()) {
    endHead(held_.size());
  } else {
    readHeaderLine(line);
  }
  return used;
}

void HttpReplyReader::readHeaderLine(std::string_view line) {
  // A line that opens with a blank continues the previous one (obsolete
  // folding); it is no field of its own.
  if (isBlank(line.front())) return;
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return;
  const std::string_view name = line.substr(0, colon);
  const std::string_view value = trimBlanks(line.substr(colon + 1));
  if (equalsIgnoringAsciiCase(name, "content-length")) {
    std::uint64_t length = 0;
    if (!parseLength(value, length) || (hasLength_ && length != length_)) badLength_ = true;
    hasLength_ = true;
    length_ = length;
  } else if (equalsIgnoringAsciiCase(name, "transfer-encoding")) {
    // Only the last coding frames the body; a later field adds codings.
    hasTransferEncoding_ = true;
    const std::size_t comma = value.rfind(',');
    const std::string_view last =
        trimBlanks(comma == std::string_view::npos ? value : value.substr(comma + 1));
    chunked_ = equalsIgnoringAsciiCase(last, "chunked");
  }
}

void HttpReplyReader::endHead(std::size_t headEnd) {
  if (status_ >= 100 && status_ < 200 && status_ != 101) {
    // An interim reply: the real one follows, with a head of its own. The
    // callers search the head they are handed for the reply's fields (the
    // token page's cookies), so only the final head may be there.
    dropped_ += headEnd;
    held_.erase(0, headEnd);
    lineStart_ = 0;
    statusLineSeen_ = false;
    status_ = 0;
    chunked_ = hasTransferEncoding_ = hasLength_ = badLength_ = false;
    length_ = 0;
    return;
  }
  if (sink_ != nullptr) handOnHeld();
  if (status_ == 204 || status_ == 304) {
    phase_ = Phase::Complete;
    return;
  }
  if (hasTransferEncoding_) {
    // Chunked framing decides even beside a Content-Length; any other
    // coding leaves the end to the close.
    phase_ = chunked_ ? Phase::Chunked : Phase::UntilClose;
    return;
  }
  // A Content-Length that cannot be used frames nothing: the reply runs to
  // the close, as one without any.
  if (!hasLength_ || badLength_) {
    phase_ = Phase::UntilClose;
    return;
  }
  announced_ =
      static_cast<std::size_t>(std::min<std::uint64_t>(length_, maxBytes_ - dropped_ - headEnd));
  lengthLeft_ = length_;
  if (sink_ == nullptr) held_.reserve(headEnd + announced_);
  phase_ = length_ == 0 ? Phase::Complete : Phase::Length;
}

// Data goes to `held_` in runs; the framing around it is read byte by byte
// and never held.
std::size_t HttpReplyReader::appendChunked(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && phase_ == Phase::Chunked && !overLimit_) {
    if (chunkStep_ == ChunkStep::Data) {
      const auto run =
          static_cast<std::size_t>(std::min<std::uint64_t>(chunkLeft_, bytes.size() - i));
      hold(bytes.substr(i, run));
      chunkLeft_ -= run;
      i += run;
      if (chunkLeft_ == 0) chunkStep_ = ChunkStep::DataCr;
      continue;
    }
    const char c = bytes[i++];
    switch (chunkStep_) {
      case ChunkStep::Size:
      case ChunkStep::SizeTail:
      case ChunkStep::Extension:
      case ChunkStep::SizeLf:
        readSizeLineByte(c);
        break;
      case ChunkStep::DataCr:
        // The data's line end; its CR may be missing.
        if (c == '\r') {
          chunkStep_ = ChunkStep::DataLf;
        } else if (c == '\n') {
          chunkStep_ = ChunkStep::Size;
        } else {
          fail();
        }
        break;
      case ChunkStep::DataLf:
        if (c == '\n') {
          chunkStep_ = ChunkStep::Size;
        } else {
          fail();
        }
        break;
      case ChunkStep::Trailer:
      case ChunkStep::TrailerLf:
        readTrailerByte(c);
        break;
      case ChunkStep::Data:
        break;  // taken above
    }
  }
  return i;
}

void HttpReplyReader::readSizeLineByte(char c) {
  if (++lineBytes_ > httpMaxChunkLineBytes) return fail();
  if (c == '\n') {
    // The CR before it may be missing; the size may not.
    if (sizeDigits_ == 0) return fail();
    return endSizeLine();
  }
  switch (chunkStep_) {
    case ChunkStep::Size: {
      const int digit = hexDigitValue(c);
      if (digit < 0) {
        if (sizeDigits_ == 0) return fail();
        chunkStep_ = ChunkStep::SizeTail;
        return readSizeTailByte(c);
      }
      if (chunkLeft_ > (std::numeric_limits<std::uint64_t>::max() >> 4)) return fail();
      chunkLeft_ = chunkLeft_ * 16 + static_cast<std::uint64_t>(digit);
      ++sizeDigits_;
      return;
    }
    case ChunkStep::SizeTail:
      return readSizeTailByte(c);
    case ChunkStep::Extension:
      if (c == '\r') chunkStep_ = ChunkStep::SizeLf;
      return;
    default:
      return fail();  // a CR not followed by LF
  }
}

void HttpReplyReader::readSizeTailByte(char c) {
  if (isBlank(c)) return;
  if (c == ';') {
    chunkStep_ = ChunkStep::Extension;
  } else if (c == '\r') {
    chunkStep_ = ChunkStep::SizeLf;
  } else {
    fail();
  }
}

void HttpReplyReader::endSizeLine() {
  chunkStep_ = chunkLeft_ == 0 ? ChunkStep::Trailer : ChunkStep::Data;
  sizeDigits_ = 0;
  lineBytes_ = 0;
}

void HttpReplyReader::readTrailerByte(char c) {
  if (++trailerBytes_ > httpMaxTrailerBytes) return fail();
  if (chunkStep_ == ChunkStep::TrailerLf && c != '\n') return fail();
  if (c == '\n') {
    if (lineBytes_ == 0) {
      phase_ = Phase::Complete;
      return;
    }
    lineBytes_ = 0;
    chunkStep_ = ChunkStep::Trailer;
  } else if (c == '\r') {
    chunkStep_ = ChunkStep::TrailerLf;
  } else {
    ++lineBytes_;
  }
}

}  // namespace corvane
