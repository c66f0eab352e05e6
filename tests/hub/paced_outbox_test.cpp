#include "hub/paced_outbox.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

#include "hub/hub_limits.h"

namespace corvane {
namespace {

constexpr std::uint32_t window = chatWindowMs;
constexpr std::uint32_t privateWindow = privateWindowMs;
constexpr std::uint32_t sameWindow = samePrivateWindowMs;

// One text that left: to whom, what, and when (ms after the start).
struct Departure {
  std::string recipient;
  std::string text;
  std::uint32_t after;
  bool operator==(const Departure& o) const {
    return recipient == o.recipient && text == o.text && after == o.after;
  }
};

std::ostream& operator<<(std::ostream& os, const Departure& d) {
  return os << d.recipient << ": " << d.text << " at " << d.after;
}

// Moves a fake clock from `start` to each moment the outbox says its
// oldest text is due, as the client's loop does, and takes every text due
// then; checks on the way that nothing is due a millisecond earlier.
// Returns what left, in order.
std::vector<Departure> drain(PacedOutbox& outbox, std::uint32_t start) {
  std::vector<Departure> left;
  std::uint32_t now = start;
  OutboxText taken;
  for (int wakeUps = 0; !outbox.empty() && wakeUps < 100; ++wakeUps) {
    const std::uint32_t wait = outbox.msUntilDue(now);
    if (wait > 0) {
      EXPECT_FALSE(outbox.takeDue(now + wait - 1, taken)) << "due no earlier than it says";
      now += wait;
    }
    EXPECT_TRUE(outbox.takeDue(now, taken)) << "due when it says";
    do {
      left.push_back({taken.recipient, taken.text, now - start});
    } while (outbox.takeDue(now, taken));
  }
  EXPECT_EQ(outbox.msUntilDue(now), PacedOutbox::noneDue);
  return left;
}

std::vector<Departure> given(const std::vector<std::string>& texts,
                             const std::vector<std::uint32_t>& after, bool toUsers) {
  std::vector<Departure> departures;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    departures.push_back({toUsers ? "user" + std::to_string(i) : "", texts[i], after[i]});
  }
  return departures;
}

TEST(PacedOutbox, KeepsTheRuleOfItsKind) {
  struct Row {
    const char* name;
    bool privateMessages;
    std::vector<std::string> texts;  // all given at once
    std::vector<std::uint32_t> after;
  };
  const Row rows[] = {
      {"main chat: four per window, equal texts or not", false,
       {"a", "a", "a", "a", "a", "b", "a", "a", "a", "a"},
       {0, 0, 0, 0, window, window, window, window, 2 * window, 2 * window}},
      {"private: four per window", true,
       {"a", "b", "c", "d", "e", "f", "g", "h"},
       {0, 0, 0, 0, privateWindow, privateWindow, privateWindow, privateWindow}},
      {"private: a fifth equal text in a row waits for the minute", true,
       {"no", "no", "no", "no", "no", "no"},
       {0, 0, 0, 0, sameWindow, sameWindow}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    PacedOutbox outbox = row.privateMessages ? PacedOutbox::privateMessages(100)
                                             : PacedOutbox::mainChat(100);
    std::vector<Departure> expected = given(row.texts, row.after, row.privateMessages);
    for (const Departure& d : expected) ASSERT_TRUE(outbox.add(d.recipient, d.text));
    EXPECT_EQ(drain(outbox, 0xFFFFFFFFu - 20000u), expected) << "also across the tick's wrap";
  }
}

// A fifth "no" in a row is held for the minute; the link behind it is
// another text, which the hub's rate alone would let go a window later,
// and still it waits: an answer never overtakes one given before it.
TEST(PacedOutbox, AnswersLeaveInOrder) {
  PacedOutbox outbox = PacedOutbox::privateMessages(100);
  const std::vector<Departure> expected = given(
      {"no", "no", "no", "no", "no", "a link", "thanks"},
      {0, 0, 0, 0, sameWindow, sameWindow, sameWindow}, true);
  for (const Departure& d : expected) ASSERT_TRUE(outbox.add(d.recipient, d.text));
  EXPECT_EQ(drain(outbox, 1000), expected);
}

TEST(PacedOutbox, RefusesPastItsBoundAndHandsBackWhatWaits) {
  PacedOutbox outbox = PacedOutbox::mainChat(3);
  for (const char* text : {"1", "2", "3"}) EXPECT_TRUE(outbox.add("", text));
  EXPECT_FALSE(outbox.add("", "4"));
  EXPECT_EQ(outbox.size(), 3u);

  OutboxText taken;
  ASSERT_TRUE(outbox.takeDue(0, taken));
  EXPECT_EQ(taken.text, "1");
  EXPECT_TRUE(outbox.add("", "5")) << "a text that left makes room";
  EXPECT_FALSE(outbox.add("", "6"));

  const std::deque<OutboxText> all = outbox.takeAll();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].text, "2");
  EXPECT_EQ(all[2].text, "5");
  EXPECT_TRUE(outbox.empty());
  EXPECT_EQ(outbox.msUntilDue(0), PacedOutbox::noneDue);
  EXPECT_FALSE(outbox.takeDue(0, taken));
  EXPECT_EQ(taken.text, "1") << "left as it was";

  PacedOutbox answers = PacedOutbox::privateMessages(2);
  EXPECT_TRUE(answers.add("alice", "a"));
  EXPECT_TRUE(answers.add("bob", "b"));
  EXPECT_FALSE(answers.add("carol", "c"));
  EXPECT_EQ(answers.takeAll().back().recipient, "bob");
}

}  // namespace
}  // namespace corvane
