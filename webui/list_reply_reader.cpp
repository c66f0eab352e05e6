#include "webui/list_reply_reader.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "util/console.h"
#include "webui/http_reply_reader.h"

namespace corvane {
namespace {

// The status code is the three bytes after the first blank, with a blank
// or the line's end after them: four bytes, and a CR that may end the line.
constexpr std::size_t statusBytesKept = 5;

}  // namespace

ListReplyReader::ListReplyReader(const Clock& clock, std::size_t sampleBytes, TorrentSnapshot storage)
    : list_(clock, std::move(storage)), json_(list_, maxListTextBytes), sampleBytes_(sampleBytes) {}

bool ListReplyReader::accept(std::string_view bytes) {
  watchStatusLine(bytes);
  if (!inText_) {
    const std::size_t open = bytes.find('{');
    if (open == std::string_view::npos) return true;
    inText_ = true;
    bytes.remove_prefix(open);
  }
  takeText(bytes);
  return !list_.isOverBound();
}

void ListReplyReader::takeText(std::string_view text) {
  const std::size_t close = text.rfind('}');
  if (close != std::string_view::npos) {
    closed_ = true;
    lastClose_ = textBytes_ + close;
  }
  textBytes_ += text.size();
  if (sample_.size() < sampleBytes_) {
    sample_.append(text.substr(0, sampleBytes_ - sample_.size()));
  }
  // Nothing after the top-level object is read; the rest only counts for
  // where the text ends.
  if (json_.state() == JsonEventReader::State::Reading) json_.feed(text);
}

void ListReplyReader::watchStatusLine(std::string_view bytes) {
  if (lineEnded_) return;
  const std::size_t lf = bytes.find('\n');
  if (lf != std::string_view::npos) {
    lineEnded_ = true;
    bytes = bytes.substr(0, lf);
  }
  if (!blankSeen_) {
    const std::size_t blank = bytes.find(' ');
    if (blank == std::string_view::npos) return;
    blankSeen_ = true;
    bytes.remove_prefix(blank + 1);
  }
  if (afterBlank_.size() < statusBytesKept) {
    afterBlank_.append(bytes.substr(0, statusBytesKept - afterBlank_.size()));
  }
}

int ListReplyReader::status() const {
  if (!blankSeen_) return 0;
  // A line of its own with what matters of the first: the CR that may end
  // it is in `afterBlank_` whenever it touches the code.
  return httpStatusOf("HTTP " + afterBlank_);
}

ListReading ListReplyReader::finish(TorrentSnapshot& snapshot) {
  startFinish();
  while (!finishStep(SIZE_MAX)) {
  }
  return finished(snapshot);
}

void ListReplyReader::startFinish() {
  if (!inText_ || list_.isOverBound()) return;
  if (json_.state() == JsonEventReader::State::Reading) json_.finish();
  if (json_.state() != JsonEventReader::State::Read) return;
  parsed_ = true;
  list_.startFinish();
}

ListReading ListReplyReader::finished(TorrentSnapshot& snapshot) {
  if (!parsed_) return {ListOutcome::NotParsed, 0};
  return list_.finished(snapshot);
}

std::string ListReplyReader::jsonSample(std::size_t maxBytes) const {
  const std::size_t textSize = closed_ ? lastClose_ + 1 : textBytes_;
  return displayableSample(sample_, textSize, maxBytes);
}

}  // namespace corvane
