#include "hub/private_message.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvane {
namespace {

TEST(ParsePrivateMessage, TakesSenderSpeakerAndTextAfterFourWords) {
  struct Row {
    const char* arguments;
    bool valid;
    const char* sender;
    const char* speaker;
    const char* text;
    bool hubNotice;
  };
  const Row rows[] = {
      {"bot From: alice $<alice> hello there", true, "alice", "alice", "hello there", false},
      // the recipient is not compared
      {"someone From: alice $<alice> hi", true, "alice", "alice", "hi", false},
      // the hub speaks inside alice's conversation
      {"bot From: alice $<HubSec> The message was too long!", true, "alice", "HubSec",
       "The message was too long!", true},
      {"bot From: alice $<Alice> hi", true, "alice", "Alice", "hi", true},
      {"bot From: alice $<> hi", true, "alice", "", "hi", true},
      // a fourth word without the frame names no speaker of its own
      {"bot From: alice alice hi", true, "alice", "alice", "hi", false},
      {"bot From: alice $<bob hi", true, "alice", "alice", "hi", false},
      {"bot From: alice <bob> hi", true, "alice", "alice", "hi", false},
      // the text keeps its own spacing, and may be empty
      {"bot From: alice $<alice>  two  spaces ", true, "alice", "alice", " two  spaces ", false},
      {"bot From: alice $<alice> ", true, "alice", "alice", "", false},
      // fewer than four space-ended words
      {"bot From: alice $<alice>", false, "", "", "", false},
      {"bot From: alice", false, "", "", "", false},
      {"", false, "", "", "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments);
    const std::optional<PrivateMessage> pm = parsePrivateMessage(row.arguments);
    ASSERT_EQ(pm.has_value(), row.valid);
    if (!pm) continue;
    EXPECT_EQ(pm->sender, row.sender);
    EXPECT_EQ(pm->speaker, row.speaker);
    EXPECT_EQ(pm->text, row.text);
    EXPECT_EQ(pm->isHubNotice(), row.hubNotice);
  }
}

}  // namespace
}  // namespace corvane
