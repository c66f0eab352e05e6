#include "app/private_messages.h"

#include <gtest/gtest.h>

#include <vector>

namespace corvane {
namespace {

TEST(AnswerTorrentRequest, LinkTestComesBeforeThePermission) {
  const struct {
    std::string text;
    bool allow;
    std::string answer;
    bool added;
  } rows[] = {
      {"hello there", true, "Invalid torrent link!", false},
      {"", true, "Invalid torrent link!", false},
      {"hello there", false, "Invalid torrent link!", false},
      {"http://x/a.torrent", false, "Adding torrents by private message has been disabled.", false},
      {"get this http://x/a.Torrent", true, "Asked uTorrent to add 'get this http://x/a.Torrent'.", true},
      {"http://x/a.torrents?id=1", true, "Asked uTorrent to add 'http://x/a.torrents?id=1'.", true},
      {"http://x/a.TORRENT", true, "Asked uTorrent to add 'http://x/a.TORRENT'.", true},
      {"http://x/\xc3\xa9.t\xc3\xb6rrent", true, "Invalid torrent link!", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    std::vector<std::string> asked;
    const std::string answer = answerTorrentRequest(
        row.text, row.allow, [&asked](const std::string& url) { asked.push_back(url); });
    EXPECT_EQ(answer, row.answer);
    if (row.added) {
      EXPECT_EQ(asked, std::vector<std::string>{row.text}) << "the whole text, as received";
    } else {
      EXPECT_TRUE(asked.empty());
    }
  }
}

}  // namespace
}  // namespace corvane
