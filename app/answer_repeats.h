#pragma once
// Keeps the bot out of endless exchanges with other bots: another bot that
// answers every private message with its own fixed text would otherwise get
// the same answer back for ever. This remembers, per nick, when each answer
// went to it lately, so that one answer goes to one nick only a few times
// in a window.

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <string_view>

namespace corvane {

// What to do with an answer about to go to a nick.
enum class RepeatVerdict {
  Send,           // send it; it has been counted
  HoldBackFirst,  // do not send it; the first held back since the last one sent
  HoldBack,       // do not send it; an earlier one was held back already
};

class AnswerRepeats {
 public:
  // The same answer goes to the same nick at most `maxSameAnswers` times in
  // any `sameAnswerWindowMs`. A person asking again that often has been
  // answered already; a bot answering each of our answers is stopped within
  // seconds, and answered again once it has been quiet for a while.
  static constexpr std::size_t maxSameAnswers = 3;
  static constexpr std::uint32_t sameAnswerMinutes = 10;
  static constexpr std::uint32_t sameAnswerWindowMs = sameAnswerMinutes * 60u * 1000u;
  // Most nick and answer pairs remembered; beyond it the pair answered
  // longest ago is forgotten first. The hub's pace lets far fewer answers
  // out in one window, so only a flood of many nicks reaches it.
  static constexpr std::size_t maxRememberedAnswers = 1000;

  // Decides whether `answer` goes to `nick` at `now` (a millisecond tick;
  // wraps as `elapsedMs` allows). Send when fewer than `maxSameAnswers` of
  // the same answer went to the same nick (ASCII letter case ignored, as
  // hubs compare nicks) in the `sameAnswerWindowMs` before `now`: a send at
  // t counts while less than the window has passed since t. A Send is
  // counted as sent at `now`. Otherwise HoldBackFirst for the first answer
  // held back since that answer last went to that nick, HoldBack for the
  // ones after it. Never blocks; holds at most `maxRememberedAnswers` pairs
  // of at most `maxSameAnswers` times each.
  RepeatVerdict admit(std::string_view nick, std::string_view answer, std::uint32_t now);

 private:
  struct Entry {
    std::string nick;  // with ASCII letters made lower case
    std::string answer;
    std::array<std::uint32_t, maxSameAnswers> sentAt{};  // oldest first
    std::size_t sends = 0;  // of `sentAt`, still inside the window
    bool heldBack = false;  // one was held back since the last send
  };

  void forgetExpired(std::uint32_t now);

  std::list<Entry> entries_;  // the pair answered most recently first
};

}  // namespace corvane
