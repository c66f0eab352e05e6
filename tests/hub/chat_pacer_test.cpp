#include "hub/chat_pacer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/tick.h"

namespace corvane {
namespace {

constexpr std::uint32_t window = ChatPacer::windowMs;

// Sends each text at its ready tick or as soon after as the pacer allows,
// stepping the clock 1 ms at a time, and returns the departure ticks.
std::vector<std::uint32_t> departures(std::uint32_t start, const std::vector<std::uint32_t>& readyAfter) {
  ChatPacer pacer;
  std::vector<std::uint32_t> left;
  std::uint32_t now = start;
  for (std::uint32_t ready : readyAfter) {
    if (elapsedMs(start, now) < ready) now = start + ready;
    while (!pacer.mayLeave(now)) ++now;
    pacer.recordLeft(now);
    left.push_back(now);
  }
  return left;
}

TEST(ChatPacer, LetsFourLeaveAtOnceThenTheFifthWhenTheFirstIsAWindowOld) {
  ChatPacer pacer;
  const std::uint32_t t0 = 5000;
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(pacer.mayLeave(t0));
    EXPECT_EQ(pacer.msUntilNext(t0), 0u);
    pacer.recordLeft(t0);
  }
  struct Row {
    std::uint32_t after;
    std::uint32_t wait;
  };
  for (const Row& row : {Row{0, window}, Row{1, window - 1}, Row{window - 1, 1}, Row{window, 0},
                         Row{window + 1, 0}, Row{100000, 0}}) {
    SCOPED_TRACE(row.after);
    EXPECT_EQ(pacer.msUntilNext(t0 + row.after), row.wait);
    EXPECT_EQ(pacer.mayLeave(t0 + row.after), row.wait == 0);
  }
}

TEST(ChatPacer, TheFourthTextBeforeDecides) {
  // Staggered: each of the next four waits for its own fourth-before.
  EXPECT_EQ(departures(0, {0, 1000, 2000, 3000, 0, 0, 0, 0, 0}),
            (std::vector<std::uint32_t>{0, 1000, 2000, 3000, window, window + 1000,
                                        window + 2000, window + 3000, 2 * window}));
  // Ten at once: four, four a window later, two after another window.
  EXPECT_EQ(departures(0, std::vector<std::uint32_t>(10, 0)),
            (std::vector<std::uint32_t>{0, 0, 0, 0, window, window, window, window, 2 * window,
                                        2 * window}));
}

TEST(ChatPacer, NoTenSecondsEverHoldMoreThanFourAcrossTheWrapOfTheTick) {
  const std::uint32_t start = 0xFFFFFFFFu - 15000u;
  std::vector<std::uint32_t> ready;
  for (std::uint32_t i = 0; i < 40; ++i) ready.push_back(i * 1700 % 9000 + i * 900);
  const std::vector<std::uint32_t> left = departures(start, ready);
  for (std::size_t i = 0; i < left.size(); ++i) {
    std::size_t inWindow = 0;
    for (std::size_t j = i; j < left.size() && elapsedMs(left[i], left[j]) <= 10000; ++j) ++inWindow;
    EXPECT_LE(inWindow, ChatPacer::textsPerWindow) << "from text " << i;
  }
  EXPECT_LT(left.back(), start) << "the tick wrapped on the way";
}

}  // namespace
}  // namespace corvane
