#include "app/status_answer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hub/chat_escape.h"
#include "tests/support/torrent_info_compare.h"

namespace corvane {
namespace {

TEST(IsStatusRequest, IsTheWholeTextInAnyCaseWithSpacesAroundIgnored) {
  const struct {
    const char* text;
    bool isRequest;
  } rows[] = {
      {"!status", true},       {"!STATUS", true},       {"  !Status  ", true},
      {"\t!status\r\n", true}, {"!status please", false}, {"please !status", false},
      {"status", false},       {"! status", false},     {"!statu", false},
      {"", false},             {"!st\xc3\xa4tus", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(isStatusRequest(row.text), row.isRequest);
  }
}

TEST(StatusAnswer, NamesTheDownloadingTorrentsInListOrderOrSaysThereAreNone) {
  using List = std::vector<TorrentProgress>;
  const struct {
    const char* what;
    std::optional<List> torrents;
    std::string answer;
  } rows[] = {
      {"before the first list", std::nullopt, "The torrent list has not been read yet."},
      {"all finished", List{{"a", 1000}, {"b", 1000}}, "All 2 torrents have finished downloading."},
      {"an empty list", List{}, "All 0 torrents have finished downloading."},
      {"some", List{{"zeta", 455}, {"done", 1000}, {"alpha", 0}},
       "2 of 3 torrents downloading: zeta (45.5%), alpha (0.0%)"},
      {"progress rounding", List{{"a", 999.6}, {"b", 5}, {"c", -3}, {"d", 120.99}},
       "4 of 4 torrents downloading: a (99.9%), b (0.5%), c (0.0%), d (12.0%)"},
      {"names as they stand", List{{"x $|% y", 10}}, "1 of 1 torrents downloading: x $|% y (1.0%)"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(statusAnswer(row.torrents), row.answer);
  }
}

// The state the refresh leaves after `lists`, taken a minute apart; with
// `lastCut` the processing limit cut the last one after its torrents.
RefreshState stateAfter(const std::vector<std::vector<TorrentInfo>>& lists, bool lastCut = false) {
  RefreshState state;
  std::int64_t now = 1700000000;
  for (std::size_t i = 0; i < lists.size(); ++i) {
    TorrentSnapshot list(lists[i], lastCut && i + 1 == lists.size());
    testing::internal::CaptureStdout();
    runRefreshCycle(state, true, list, [](const std::string&) {}, [&now] { return now += 60; });
    testing::internal::GetCapturedStdout();
  }
  return state;
}

std::string progressText(const std::optional<std::vector<TorrentProgress>>& torrents) {
  if (!torrents) return "none";
  std::string text;
  for (const TorrentProgress& torrent : *torrents) {
    text += torrent.name + " " + std::to_string(static_cast<int>(torrent.progress)) + ";";
  }
  return text;
}

// The status answer shows what the last list shows: two torrents of one
// name both, in name order then by hash, what a cut list did not reach as
// the list before showed it, and not what the refresh keeps only because a
// list lacked it.
TEST(ListedProgress, ShowsTheTorrentsOfTheLastListInNameOrder) {
  const TorrentInfo dupA{"dup.bin", "", 320, std::nullopt, "AA"};
  const TorrentInfo dupB{"dup.bin", "", 1000, std::nullopt, "BB"};
  const TorrentInfo zeta{"zeta", "", 10, std::nullopt, "00"};
  const TorrentInfo gone{"gone", "", 500};
  const TorrentInfo alpha{"alpha", "", 700};
  const struct {
    const char* what;
    RefreshState state;
    std::string shown;
  } rows[] = {
      {"before the first list", RefreshState(), "none"},
      {"two of one name", stateAfter({{zeta, dupB, gone, dupA}}),
       "dup.bin 320;dup.bin 1000;gone 500;zeta 10;"},
      {"one the last list lacked", stateAfter({{zeta, dupB, gone, dupA}, {dupA, zeta, dupB}}),
       "dup.bin 320;dup.bin 1000;zeta 10;"},
      {"an empty list", stateAfter({{zeta, gone}, {}}), ""},
      {"a cut list", stateAfter({{zeta, dupB, gone}, {}, {alpha, zeta, dupA}, {dupB}}, true),
       "alpha 700;dup.bin 320;dup.bin 1000;zeta 10;"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(progressText(listedProgress(row.state)), row.shown);
  }
  EXPECT_EQ(statusAnswer(listedProgress(stateAfter({{dupB, dupA}}))),
            "1 of 2 torrents downloading: dup.bin (32.0%)");
}

// `count` torrents at 1.0%, named `name` and a digit.
std::vector<TorrentProgress> torrentsNamed(std::size_t count, const std::string& name) {
  std::vector<TorrentProgress> torrents;
  for (std::size_t i = 0; i < count; ++i) torrents.push_back({name + std::to_string(i % 10), 10});
  return torrents;
}

// The line is cut after the last entry with which it still fits on the wire,
// counting the escapes the hub client adds.
TEST(StatusAnswer, CutsAfterTheLastEntryThatFitsTheWireLimit) {
  for (const std::string& name : {std::string(40, 'n'), std::string("$$$$$$$$$$|")}) {
    SCOPED_TRACE(name);
    const std::vector<TorrentProgress> torrents = torrentsNamed(60, name);
    const std::string answer = statusAnswer(torrents);
    const std::string head = "60 of 60 torrents downloading: ";
    ASSERT_EQ(answer.compare(0, head.size(), head), 0) << answer;
    ASSERT_GE(answer.size(), 5u);
    EXPECT_EQ(answer.substr(answer.size() - 5), ", ...");
    EXPECT_LE(escapeChat(answer).size(), maxStatusAnswerBytes);
    // One entry more would not have fitted.
    const std::string body = answer.substr(0, answer.size() - 5);
    const std::size_t shown = static_cast<std::size_t>(std::count(body.begin(), body.end(), '('));
    ASSERT_GT(shown, 0u);
    ASSERT_LT(shown, torrents.size());
    const std::string longer = body + ", " + torrents[shown].name + " (1.0%), ...";
    EXPECT_GT(escapeChat(longer).size(), maxStatusAnswerBytes);
  }
}

TEST(StatusAnswer, KeepsALineThatFitsExactlyAndCutsOneByteMore) {
  const std::vector<TorrentProgress> torrents{{"first", 10}, {"second", 20}};
  const std::string whole = "2 of 2 torrents downloading: first (1.0%), second (2.0%)";
  EXPECT_EQ(statusAnswer(torrents, whole.size()), whole);
  EXPECT_EQ(statusAnswer(torrents, whole.size() - 1),
            "2 of 2 torrents downloading: first (1.0%), ...");
  EXPECT_EQ(statusAnswer(torrents, 10), "2 of 2 torrents downloading: ...");
}

TEST(StatusAnswer, MeasuresWithTheGivenWireLength) {
  const std::vector<TorrentProgress> torrents{{"a", 10}, {"b", 20}, {"c", 30}};
  // A measure that counts every byte twice halves what fits.
  const WireLength doubled = [](std::string_view text) { return 2 * text.size(); };
  const std::string twoShown = "3 of 3 torrents downloading: a (1.0%), b (2.0%), ...";
  EXPECT_EQ(statusAnswer(torrents, 2 * twoShown.size(), doubled), twoShown);
  EXPECT_EQ(statusAnswer(torrents, 2 * twoShown.size() - 1, doubled),
            "3 of 3 torrents downloading: a (1.0%), ...");
}

}  // namespace
}  // namespace corvane
