#include "hub/hub_event_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(HubEventQueue, HandsEventsOutInOrder) {
  HubEventQueue queue;
  HubEvent taken;
  EXPECT_FALSE(queue.pop(taken));
  EXPECT_EQ(taken.kind, HubEventKind::None);
  queue.push(HubEventKind::PublicChat, "alice", "hi");
  queue.push(HubEventKind::HubText, "", "hello");
  EXPECT_EQ(queue.size(), 2u);
  ASSERT_TRUE(queue.pop(taken));
  EXPECT_EQ(taken.kind, HubEventKind::PublicChat);
  EXPECT_EQ(taken.name, "alice");
  EXPECT_EQ(taken.text, "hi");
  queue.push(HubEventKind::PrivateChat, "bob", "later");  // behind the one left
  ASSERT_TRUE(queue.pop(taken));
  EXPECT_EQ(taken.text, "hello");
  ASSERT_TRUE(queue.pop(taken));
  EXPECT_EQ(taken.name, "bob");
  EXPECT_TRUE(queue.empty());
  EXPECT_FALSE(queue.pop(taken));
  EXPECT_EQ(taken.name, "bob") << "unchanged";
}

// Once the owner's record and the queue's slot have each held a text, new
// events are built in the queue's room and handed out into the record's:
// neither allocates again for texts that fit.
TEST(HubEventQueue, BuildsNewEventsInTheRoomOfTextsHandedBack) {
  HubEventQueue queue;
  HubEvent taken;
  queue.push(HubEventKind::PublicChat, "alice", std::string(200, 'a'));
  ASSERT_TRUE(queue.pop(taken));
  queue.push(HubEventKind::PublicChat, "alice", std::string(200, 'b'));
  ASSERT_TRUE(queue.pop(taken));
  EXPECT_EQ(taken.text, std::string(200, 'b'));
  const char* takenRoom = taken.text.data();
  HubEvent& built = queue.push(HubEventKind::PrivateChat);
  EXPECT_EQ(built.name, "") << "a reused slot starts empty";
  EXPECT_EQ(built.text, "");
  EXPECT_GE(built.text.capacity(), 200u);
  const char* queueRoom = built.text.data();
  for (int round = 0; round < 3; ++round) {
    HubEvent& next = round == 0 ? built : queue.push(HubEventKind::PrivateChat);
    next.text.assign(150 + round, 'c');
    EXPECT_EQ(next.text.data(), queueRoom);
    ASSERT_TRUE(queue.pop(taken));
    EXPECT_EQ(taken.kind, HubEventKind::PrivateChat);
    EXPECT_EQ(taken.text, std::string(150 + round, 'c'));
    EXPECT_EQ(taken.text.data(), takenRoom);
  }
}

TEST(HubEventQueue, ReleasesTheRoomOfAHugeTextWhenItComesBack) {
  HubEventQueue queue;
  HubEvent taken;
  taken.text.assign(HubEventQueue::maxKeptTextRoom + 1, 'z');
  queue.push(HubEventKind::HubText, "", "a");
  ASSERT_TRUE(queue.pop(taken));  // the huge text goes to the queue's slot
  EXPECT_EQ(taken.text, "a");
  HubEvent& next = queue.push(HubEventKind::HubText);
  EXPECT_LE(next.text.capacity(), HubEventQueue::maxKeptTextRoom);
}

}  // namespace
}  // namespace corvane
