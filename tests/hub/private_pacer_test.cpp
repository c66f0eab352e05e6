#include "hub/private_pacer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "hub/hub_limits.h"
#include "platform/tick.h"

namespace corvane {
namespace {

constexpr std::uint32_t window = privateWindowMs;
constexpr std::uint32_t sameWindow = samePrivateWindowMs;

struct Answer {
  std::uint32_t readyAfter;  // ms after the start
  std::string text;
};

// Sends each answer in order, at its ready tick or as soon after as the
// pacer allows (asking it how long to wait, as the client does), and
// returns the departure ticks after the start.
std::vector<std::uint32_t> departures(std::uint32_t start, const std::vector<Answer>& answers) {
  PrivatePacer pacer;
  std::vector<std::uint32_t> left;
  std::uint32_t now = start;
  for (const Answer& answer : answers) {
    if (elapsedMs(start, now) < answer.readyAfter) now = start + answer.readyAfter;
    const std::uint32_t wait = pacer.msUntilNext(now, answer.text);
    EXPECT_LE(wait, PrivatePacer::longestWaitMs);
    if (wait > 0) {
      EXPECT_GT(pacer.msUntilNext(now + wait - 1, answer.text), 0u) << "the wait is not too long";
      now += wait;
    }
    EXPECT_EQ(pacer.msUntilNext(now, answer.text), 0u);
    pacer.recordLeft(now, answer.text);
    left.push_back(elapsedMs(start, now));
  }
  return left;
}

std::vector<Answer> atOnce(const std::vector<std::string>& texts) {
  std::vector<Answer> answers;
  for (const std::string& text : texts) answers.push_back({0, text});
  return answers;
}

TEST(PrivatePacer, PacesByRateAndHoldsAFifthEqualTextInARowForAMinute) {
  struct Row {
    const char* name;
    std::vector<Answer> answers;
    std::vector<std::uint32_t> left;
  };
  const Row rows[] = {
      {"eight different at once: four, then four a window later",
       atOnce({"a", "b", "c", "d", "e", "f", "g", "h"}),
       {0, 0, 0, 0, window, window, window, window}},
      {"six equal at once: four, then two once the first is a minute old",
       atOnce({"x", "x", "x", "x", "x", "x"}),
       {0, 0, 0, 0, sameWindow, sameWindow}},
      {"another text between breaks the run",
       atOnce({"x", "x", "x", "x", "y", "x", "x", "x", "x", "x"}),
       {0, 0, 0, 0, window, window, window, window, 2 * window, sameWindow + window}},
      {"four equal spread over a minute hold a fifth",
       {{0, "x"}, {20000, "x"}, {40000, "x"}, {50000, "x"}, {55000, "x"}, {55000, "y"}},
       {0, 20000, 40000, 50000, sameWindow, sameWindow}},
      {"the first of the four a minute old: no wait",
       {{0, "x"}, {20000, "x"}, {40000, "x"}, {50000, "x"}, {sameWindow, "x"}},
       {0, 20000, 40000, 50000, sameWindow}},
      {"three equal in a row never wait for the minute",
       {{0, "x"}, {0, "x"}, {0, "x"}, {window, "y"}, {window, "x"}, {window, "x"}},
       {0, 0, 0, window, window, window}},
      {"the empty text is a text like any other",
       atOnce({"", "", "", "", ""}),
       {0, 0, 0, 0, sameWindow}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(departures(1000, row.answers), row.left);
  }
}

TEST(PrivatePacer, KeepsBothOfTheHubsRulesAcrossTheWrapOfTheTick) {
  const std::uint32_t start = 0xFFFFFFFFu - 30000u;
  std::vector<Answer> answers;
  for (std::uint32_t i = 0; i < 60; ++i) {
    // Mostly the same fixed answer, now and then another one.
    answers.push_back({i * 1300 % 7000 + i * 700, i % 7 == 3 ? "link " + std::to_string(i) : "no"});
  }
  const std::vector<std::uint32_t> left = departures(start, answers);
  ASSERT_EQ(left.size(), answers.size());
  for (std::size_t i = 0; i < left.size(); ++i) {
    SCOPED_TRACE(i);
    std::size_t inTenSeconds = 0;
    for (std::size_t j = i; j < left.size() && left[j] - left[i] <= 10000; ++j) ++inTenSeconds;
    EXPECT_LE(inTenSeconds, privateMessagesPerWindow);
    // Five equal texts in a row never fall within one minute.
    std::size_t run = 1;
    while (i + run < left.size() && answers[i + run].text == answers[i].text) ++run;
    if (run > samePrivateTextsInRow) {
      EXPECT_GT(left[i + samePrivateTextsInRow] - left[i], 60000u);
    }
  }
  EXPECT_LT(start + left.back(), start) << "the tick wrapped on the way";
}

}  // namespace
}  // namespace corvane
