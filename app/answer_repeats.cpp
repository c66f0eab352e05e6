#include "app/answer_repeats.h"

#include <algorithm>

#include "platform/tick.h"
#include "util/ascii_case.h"

namespace corvane {
namespace {

bool inWindow(std::uint32_t sentAt, std::uint32_t now) {
  return elapsedMs(sentAt, now) < AnswerRepeats::sameAnswerWindowMs;
}

}  // namespace

RepeatVerdict AnswerRepeats::admit(std::string_view nick, std::string_view answer,
                                   std::uint32_t now) {
  forgetExpired(now);
  std::string key(nick);
  std::transform(key.begin(), key.end(), key.begin(), lowerAscii);
  auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
    return entry.nick == key && entry.answer == answer;
  });
  if (found == entries_.end()) {
    if (entries_.size() >= maxRememberedAnswers) entries_.pop_back();
    entries_.emplace_front();
    Entry& entry = entries_.front();
    entry.nick = std::move(key);
    entry.answer.assign(answer);
    entry.sentAt[0] = now;
    entry.sends = 1;
    return RepeatVerdict::Send;
  }
  Entry& entry = *found;
  // Sends that have left the window no longer count.
  std::size_t expired = 0;
  while (expired < entry.sends && !inWindow(entry.sentAt[expired], now)) ++expired;
  std::copy(entry.sentAt.begin() + expired, entry.sentAt.begin() + entry.sends,
            entry.sentAt.begin());
  entry.sends -= expired;
  if (entry.sends >= maxSameAnswers) {
    const bool first = !entry.heldBack;
    entry.heldBack = true;
    return first ? RepeatVerdict::HoldBackFirst : RepeatVerdict::HoldBack;
  }
  entry.sentAt[entry.sends++] = now;
  entry.heldBack = false;
  entries_.splice(entries_.begin(), entries_, found);
  return RepeatVerdict::Send;
}

// The list runs from the latest send to the oldest: a pair whose latest send
// has left the window counts nothing any more, and neither does any after it.
void AnswerRepeats::forgetExpired(std::uint32_t now) {
  while (!entries_.empty()) {
    const Entry& oldest = entries_.back();
    if (inWindow(oldest.sentAt[oldest.sends - 1], now)) return;
    entries_.pop_back();
  }
}

}  // namespace corvane
