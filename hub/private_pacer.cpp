#include "hub/private_pacer.h"

namespace corvane {

std::uint32_t PrivatePacer::msUntilNext(std::uint32_t now, std::string_view text) const {
  const std::uint32_t rateWait = rate_.msUntilNext(now);
  const std::uint32_t sameWait = text == runText_ ? run_.msUntilNext(now) : 0;
  return rateWait > sameWait ? rateWait : sameWait;
}

void PrivatePacer::recordLeft(std::uint32_t now, std::string_view text) {
  rate_.recordLeft(now);
  if (text != runText_) {
    runText_.assign(text);
    run_ = {};
  }
  run_.recordLeft(now);
}

}  // namespace corvane
