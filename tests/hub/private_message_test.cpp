#include "hub/private_message.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvane {
namespace {

TEST(ParsePrivateMessage, TakesSenderAndTextAfterFourWords) {
  struct Row {
    const char* arguments;
    bool valid;
    const char* sender;
    const char* text;
  };
  const Row rows[] = {
      {"bot From: alice $<alice> hello there", true, "alice", "hello there"},
      // the recipient and the other words are not compared
      {"someone From: alice $<bob> hi", true, "alice", "hi"},
      // the text keeps its own spacing, and may be empty
      {"bot From: alice $<alice>  two  spaces ", true, "alice", " two  spaces "},
      {"bot From: alice $<alice> ", true, "alice", ""},
      // fewer than four space-ended words
      {"bot From: alice $<alice>", false, "", ""},
      {"bot From: alice", false, "", ""},
      {"", false, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.arguments);
    const std::optional<PrivateMessage> pm = parsePrivateMessage(row.arguments);
    ASSERT_EQ(pm.has_value(), row.valid);
    if (!pm) continue;
    EXPECT_EQ(pm->sender, row.sender);
    EXPECT_EQ(pm->text, row.text);
  }
}

}  // namespace
}  // namespace corvane
