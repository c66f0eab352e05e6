#include "app/answer_repeats.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace corvane {
namespace {

constexpr std::uint32_t window = AnswerRepeats::sameAnswerWindowMs;

// One script of answers about to go out, each with the verdict it must get.
// The tick starts just before its wrap, so the window is measured across it.
TEST(AnswerRepeats, CountsEachNickAndAnswerOverASlidingWindow) {
  const std::uint32_t t0 = 0xFFFFFFFFu - 1500u;
  const std::string a = "Invalid torrent link!";
  const std::string b = "Asked uTorrent to add 'http://x/a.torrent'.";
  struct Step {
    const char* what;
    const char* nick;
    std::string answer;
    std::uint32_t at;  // after t0
    RepeatVerdict verdict;
  };
  const Step steps[] = {
      {"first", "Echo", a, 0, RepeatVerdict::Send},
      {"second, nick in other letter case", "ECHO", a, 1000, RepeatVerdict::Send},
      {"third", "echo", a, 2000, RepeatVerdict::Send},
      {"fourth: the first held back", "Echo", a, 3000, RepeatVerdict::HoldBackFirst},
      {"fifth: held back quietly", "Echo", a, 4000, RepeatVerdict::HoldBack},
      {"another answer to the same nick", "Echo", b, 5000, RepeatVerdict::Send},
      {"the same answer to another nick", "alice", a, 6000, RepeatVerdict::Send},
      {"the first send still counts a millisecond before the window ends", "Echo", a, window - 1,
       RepeatVerdict::HoldBack},
      {"the first send has left the window; held-back ones never counted", "Echo", a, window,
       RepeatVerdict::Send},
      {"three in the window again: a new run", "Echo", a, window, RepeatVerdict::HoldBackFirst},
      {"the second send leaves", "Echo", a, window + 1000, RepeatVerdict::Send},
      {"the other answer kept its own count", "Echo", b, window + 1000, RepeatVerdict::Send},
      {"the other nick kept its own count", "ALICE", a, window + 1000, RepeatVerdict::Send},
      {"long after, all forgotten", "Echo", a, 5 * window, RepeatVerdict::Send},
      {"second at the same tick", "Echo", a, 5 * window, RepeatVerdict::Send},
      {"third at the same tick", "Echo", a, 5 * window, RepeatVerdict::Send},
      {"held at once when all three come together", "Echo", a, 5 * window,
       RepeatVerdict::HoldBackFirst},
  };
  AnswerRepeats repeats;
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.what) + " at +" + std::to_string(step.at));
    EXPECT_EQ(repeats.admit(step.nick, step.answer, t0 + step.at), step.verdict);
  }
}

// Memory stays bounded: past the limit the pair answered longest ago is the
// one forgotten.
TEST(AnswerRepeats, ForgetsThePairAnsweredLongestAgoBeyondTheLimit) {
  const std::string answer = "Invalid torrent link!";
  for (const std::size_t others :
       {AnswerRepeats::maxRememberedAnswers - 1, AnswerRepeats::maxRememberedAnswers}) {
    SCOPED_TRACE(others);
    AnswerRepeats repeats;
    std::uint32_t now = 1000;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(repeats.admit("Echo", answer, now), RepeatVerdict::Send);
    for (std::size_t i = 0; i < others; ++i) {
      ASSERT_EQ(repeats.admit("user" + std::to_string(i), answer, ++now), RepeatVerdict::Send);
    }
    const bool echoForgotten = others == AnswerRepeats::maxRememberedAnswers;
    EXPECT_EQ(repeats.admit("Echo", answer, ++now),
              echoForgotten ? RepeatVerdict::Send : RepeatVerdict::HoldBackFirst);
    const std::string newest = "user" + std::to_string(others - 1);
    EXPECT_EQ(repeats.admit(newest, answer, now), RepeatVerdict::Send);
    EXPECT_EQ(repeats.admit(newest, answer, now), RepeatVerdict::Send);
    EXPECT_EQ(repeats.admit(newest, answer, now), RepeatVerdict::HoldBackFirst)
        << "the newest pair is still remembered";
  }
}

}  // namespace
}  // namespace corvane
