#include "webui/api_list_reader.h"

#include "util/console.h"

namespace corvane {

ApiListReader::ApiListReader(const TorrentApi& api, const Clock& clock, std::size_t sampleBytes)
    : api_(api),
      events_(api.listShape(), clock),
      json_(events_, maxListTextBytes),
      sampleBytes_(sampleBytes) {
  reset();
}

void ApiListReader::reset() {
  events_.reset();
  json_.reset();
  head_.clear();
  inBody_ = false;
  bodyBytes_ = 0;
  sample_.clear();
}

bool ApiListReader::accept(std::string_view bytes) {
  if (!inBody_) {
    // The head ends at its empty line; a peer may end lines by LF alone.
    const std::size_t before = head_.size() < 3 ? 0 : head_.size() - 3;
    head_.append(bytes);
    std::size_t end = head_.find("\r\n\r\n", before);
    std::size_t endBytes = 4;
    const std::size_t lf = head_.find("\n\n", before);
    if (lf != std::string::npos && (end == std::string::npos || lf < end)) {
      end = lf;
      endBytes = 2;
    }
    if (end == std::string::npos) return true;
    const std::string body = head_.substr(end + endBytes);
    head_.resize(end + endBytes);
    inBody_ = true;
    json_.feed(api_.listPrefix());
    takeBody(body);
  } else {
    takeBody(bytes);
  }
  return !events_.isOverBound();
}

void ApiListReader::takeBody(std::string_view bytes) {
  bodyBytes_ += bytes.size();
  if (sample_.size() < sampleBytes_) sample_.append(bytes.substr(0, sampleBytes_ - sample_.size()));
  if (json_.state() == JsonEventReader::State::Reading) json_.feed(bytes);
}

ListReading ApiListReader::finish(TorrentSnapshot& snapshot) {
  if (!inBody_ || events_.isOverBound()) return {ListOutcome::NotParsed, 0};
  if (json_.state() == JsonEventReader::State::Reading) json_.feed(api_.listSuffix());
  if (json_.state() == JsonEventReader::State::Reading) json_.finish();
  if (json_.state() != JsonEventReader::State::Read) return {ListOutcome::NotParsed, 0};
  return events_.finish(snapshot);
}

std::string ApiListReader::bodySample(std::size_t maxBytes) const {
  return displayableSample(sample_, bodyBytes_, maxBytes);
}

}  // namespace corvane
