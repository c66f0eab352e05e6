#include "app/refresh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hub/chat_escape.h"
#include "hub/hub_limits.h"
#include "tests/support/torrent_info_compare.h"
#include "tests/support/text_checks.h"

namespace corvane {
namespace {

using test::repeated;
using test::isUtf8;

struct T {
  std::string name;
  double progress;
  std::string label = "Films";
  std::optional<double> completedAt = std::nullopt;
};

// Some Tuesday in 2023, in seconds since 1970.
constexpr std::int64_t startTime = 1700000000;

// Runs refresh cycles over a sequence of lists (nullopt: the fetch fails)
// and records what was announced and printed. The wall clock stands at
// `now` and moves only when a test moves it.
struct RefreshRig {
  RefreshState state;
  std::int64_t now = startTime;
  std::vector<std::string> announced;
  std::string printed;

  // `cut`: the list was cut by the processing limit after these entries.
  void cycle(const std::optional<std::vector<T>>& list, bool cut = false) {
    TorrentSnapshot snapshot;
    if (list) {
      std::vector<TorrentInfo> records;
      for (const T& t : *list) records.push_back({t.name, t.label, t.progress, t.completedAt});
      snapshot = TorrentSnapshot(records, cut);
    }
    testing::internal::CaptureStdout();
    runRefreshCycle(
        state, list.has_value(), snapshot,
        [this](const std::string& a) { announced.push_back(a); }, [this] { return now; });
    printed += testing::internal::GetCapturedStdout();
  }
};

std::string done(const std::string& name, const std::string& label = "Films") {
  return "\"[" + label + "] " + name + "\" has finished downloading.";
}

TEST(RefreshCycle, AnnouncesOnlyTorrentsThatJustReachedCompletion) {
  const std::vector<T> first = {{"a", 999}, {"b", 1000}, {"c", 500}};
  RefreshRig rig;
  rig.cycle(first);
  EXPECT_TRUE(rig.announced.empty()) << "the first list is only recorded";
  rig.cycle(std::vector<T>{{"a", 1000}, {"b", 1000}, {"c", 500}, {"new", 1000}});
  EXPECT_EQ(rig.announced, std::vector<std::string>{done("a")});
  rig.cycle(std::vector<T>{{"a", 1000}, {"b", 999.5}, {"new", 1000}});
  EXPECT_EQ(rig.announced.size(), 1u) << "still complete, or going back, is not news";
  rig.cycle(std::vector<T>{{"a", 1000}, {"b", 1000}, {"c", 1000}});
  EXPECT_EQ(rig.announced, (std::vector<std::string>{done("a"), done("b")}))
      << "b finished again after a re-check; c vanished and came back complete";
}

TEST(RefreshCycle, FailedFetchKeepsThePreviousListForTheNextComparison) {
  RefreshRig rig;
  rig.cycle(std::vector<T>{{"a", 10}});
  rig.cycle(std::nullopt);
  EXPECT_EQ(rig.printed, "* Error retrieving list of torrents!\n");
  rig.cycle(std::vector<T>{{"a", 1000}});
  EXPECT_EQ(rig.announced, std::vector<std::string>{done("a")});
}

TEST(RefreshCycle, SeveralAtOnceGoOutInAscendingByteOrderAndArePrinted) {
  RefreshRig rig;
  rig.cycle(std::vector<T>{{"b", 1}, {"a", 1}, {"ab", 1}, {"\xc3\xa9t\xc3\xa9", 1}, {"B", 1}});
  rig.cycle(std::vector<T>{{"b", 1000}, {"a", 1000}, {"ab", 1000}, {"\xc3\xa9t\xc3\xa9", 1000}, {"B", 1000}});
  const std::vector<std::string> expected = {done("B"), done("a"), done("ab"), done("b"),
                                             done("\xc3\xa9t\xc3\xa9")};
  EXPECT_EQ(rig.announced, expected);
  std::string lines;
  for (const std::string& a : expected) lines += a + "\n";
  EXPECT_EQ(rig.printed, lines);
}

TEST(RefreshCycle, EmptyLabelAndControlBytesInNames) {
  RefreshRig rig;
  rig.cycle(std::vector<T>{{"x\x1b[2J", 0, ""}});
  rig.cycle(std::vector<T>{{"x\x1b[2J", 1000, ""}});
  EXPECT_EQ(rig.announced, std::vector<std::string>{"\"[] x\x1b[2J\" has finished downloading."});
  EXPECT_EQ(rig.printed, "\"[] x^[[2J\" has finished downloading.\n");
}



// The hub drops a main-chat text over its limit whole, so a long name is
// shortened in the announcement; the console still shows it whole.
TEST(RefreshCycle, LongNamesAreShortenedForTheHubAndPrintedWhole) {
  const std::string ascii = "Some.Films." + repeated("0123456789", 38) + ".2024.mkv";
  const std::string utf8 = repeated("\xe6\x97\xa5\xd0\xb6", 80);  // 3- and 2-byte characters
  const std::string dollars = repeated("a$", 200);
  for (const std::string& name : {ascii, utf8, dollars}) {
    SCOPED_TRACE(name.substr(0, 20));
    ASSERT_EQ(name.size(), 400u);
    RefreshRig rig;
    rig.cycle(std::vector<T>{{name, 10}});
    rig.cycle(std::vector<T>{{name, 1000}});
    EXPECT_EQ(rig.printed, done(name) + "\n");
    ASSERT_EQ(rig.announced.size(), 1u);
    const std::string& text = rig.announced[0];
    const std::size_t onWire = escapeChat(text).size();
    EXPECT_LE(onWire, maxChatTextBytes);
    EXPECT_GT(onWire, maxChatTextBytes - 6) << "shortened no more than it must";
    EXPECT_TRUE(isUtf8(text));
    EXPECT_EQ(text.rfind("\"[Films] " + name.substr(0, 10), 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 30), name.substr(name.size() - 3) + "\" has finished downloading.");
    EXPECT_NE(text.find("..."), std::string::npos);
  }
  RefreshRig fits;  // a name that fits is announced as it is
  const std::string name(300 - done("").size(), 'n');
  fits.cycle(std::vector<T>{{name, 10}});
  fits.cycle(std::vector<T>{{name, 1000}});
  EXPECT_EQ(fits.announced, std::vector<std::string>{done(name)});
}

// A label is the user's own text and may be long too: the announcement
// still fits the hub's limit, and keeps both ends of the label and a fair
// part of the name.
TEST(RefreshCycle, LongLabelsAreShortenedForTheHubToo) {
  struct Row {
    const char* what;
    std::string label;
    std::string name;
  };
  const Row rows[] = {
      {"a 320-byte label", "Label." + repeated("0123456789", 31) + "end", "Film.2024.mkv"},
      {"a 320-byte label and a 400-byte name", "Label." + repeated("0123456789", 31) + "end",
       "Some.Films." + repeated("0123456789", 38) + ".2024.mkv"},
      {"a UTF-8 label of 500 bytes and a long name", repeated("\xe6\x97\xa5\xd0\xb6", 100),
       repeated("Film-", 60)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RefreshRig rig;
    rig.cycle(std::vector<T>{{row.name, 10, row.label}});
    rig.cycle(std::vector<T>{{row.name, 1000, row.label}});
    EXPECT_EQ(rig.printed, done(row.name, row.label) + "\n");
    ASSERT_EQ(rig.announced.size(), 1u);
    const std::string& text = rig.announced[0];
    EXPECT_LE(escapeChat(text).size(), maxChatTextBytes);
    EXPECT_TRUE(isUtf8(text));
    EXPECT_EQ(text.rfind("\"[" + row.label.substr(0, 10), 0), 0u) << text;
    const std::size_t labelEnd = text.find(row.label.substr(row.label.size() - 5) + "] ");
    ASSERT_NE(labelEnd, std::string::npos) << text;
    const std::string afterLabel = text.substr(labelEnd + 7);
    EXPECT_EQ(afterLabel.rfind(row.name.substr(0, 5), 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 30),
              row.name.substr(row.name.size() - 3) + "\" has finished downloading.");
    EXPECT_GE(afterLabel.size(), std::min<std::size_t>(row.name.size(), 100))
        << "the name keeps its share";
  }
}

TEST(RefreshCycle, EmptyListEmptiesThePreviousSnapshot) {
  RefreshRig rig;
  rig.cycle(std::vector<T>{{"a", 10}});
  rig.cycle(std::vector<T>{});
  EXPECT_TRUE(rig.state.previous.torrents().empty());
  rig.cycle(std::vector<T>{{"a", 1000}});
  EXPECT_TRUE(rig.announced.empty());
}

// A torrent added and finished between two refreshes is news when the WebUI
// dates its completion after the previous list, give or take the skew
// between the two machines' clocks.
TEST(RefreshCycle, NewTorrentThatFinishedSinceThePreviousListIsAnnounced) {
  constexpr std::int64_t gap = 300;  // between the two lists
  struct Row {
    const char* what;
    T torrent;
    bool announced;
  };
  const Row rows[] = {
      {"completed between the lists", {"n", 1000, "Films", double(startTime + 20)}, true},
      {"completed as the new list was taken", {"n", 1000, "Films", double(startTime + gap)}, true},
      {"dated ahead by the other clock", {"n", 1000, "Films", double(startTime + gap + 90)}, true},
      {"skew allowed exactly", {"n", 1000, "Films", double(startTime - completionClockSkewS)}, true},
      {"a second earlier than the skew allows",
       {"n", 1000, "Films", double(startTime - completionClockSkewS - 1)}, false},
      {"completed long before", {"n", 1000, "Films", double(startTime - 86400)}, false},
      {"no completion time: 0", {"n", 1000, "Films", 0.0}, false},
      {"negative completion time", {"n", 1000, "Films", -5.0}, false},
      {"no completion time in a short entry", {"n", 1000, "Films"}, false},
      {"dated but not complete", {"n", 999, "Films", double(startTime + 20)}, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RefreshRig rig;
    rig.cycle(std::vector<T>{{"old", 10}});
    rig.now += gap;
    rig.cycle(std::vector<T>{{"old", 10}, row.torrent});
    EXPECT_EQ(rig.announced, row.announced ? std::vector<std::string>{done("n")}
                                           : std::vector<std::string>{});
    rig.now += gap;
    rig.cycle(std::vector<T>{{"old", 10}, row.torrent});
    EXPECT_EQ(rig.announced.size(), row.announced ? 1u : 0u) << "announced once only";
  }
}

TEST(RefreshCycle, FirstListAnnouncesNothingEvenWithFreshCompletionTimes) {
  RefreshRig rig;
  rig.cycle(std::vector<T>{{"a", 1000, "Films", double(startTime)}});
  EXPECT_TRUE(rig.announced.empty());
  EXPECT_EQ(rig.printed, "");
  // A first list that is empty still dates the next one's news.
  RefreshRig fromEmpty;
  fromEmpty.cycle(std::vector<T>{});
  fromEmpty.now += 60;
  fromEmpty.cycle(std::vector<T>{{"a", 1000, "Films", double(startTime + 30)}});
  EXPECT_EQ(fromEmpty.announced, std::vector<std::string>{done("a")});
}

TEST(RefreshCycle, FailedFetchKeepsTheTimeOfTheLastGoodList) {
  RefreshRig rig;
  rig.cycle(std::vector<T>{});
  rig.now += 3600;
  rig.cycle(std::nullopt);
  rig.now += 3600;
  // Finished an hour before the failed fetch: after the last good list.
  rig.cycle(std::vector<T>{{"a", 1000, "Films", double(startTime + 10)}});
  EXPECT_EQ(rig.announced, std::vector<std::string>{done("a")});
}

TEST(RefreshCycle, NewlyFinishedAndChangedTorrentsGoOutTogetherInByteOrder) {
  const double fresh = double(startTime + 100);
  RefreshRig rig;
  rig.cycle(std::vector<T>{{"ab", 999}, {"c", 500}});
  rig.now += 300;
  rig.cycle(std::vector<T>{{"c", 1000, "Films", fresh},
                           {"b", 1000, "Films", fresh},
                           {"ab", 1000},
                           {"B", 1000, "Films", fresh},
                           {"a", 1000, "Films", double(startTime - 3600)}});
  const std::vector<std::string> expected = {done("B"), done("ab"), done("b"), done("c")};
  EXPECT_EQ(rig.announced, expected);
  std::string lines;
  for (const std::string& a : expected) lines += a + "\n";
  EXPECT_EQ(rig.printed, lines);
}

// A list cut by the processing limit says nothing of the torrents past the
// cut: they keep the state the list before showed, and so does the time
// their news is dated against.
TEST(RefreshCycle, CutListUpdatesOnlyTheTorrentsItReadForTheNextFullList) {
  RefreshRig rig;
  rig.cycle(std::vector<T>{{"a", 500}, {"b", 500}, {"c", 500}, {"e", 500}, {"gone", 500}});
  rig.now += 300;
  // Cut after two entries: "a" moved on, "e" finished; the rest is unread.
  rig.cycle(std::vector<T>{{"e", 1000}, {"a", 600}}, true);
  EXPECT_EQ(rig.announced, std::vector<std::string>{done("e")});
  EXPECT_EQ(rig.state.listedAt, startTime) << "dated as the list before";
  rig.now += 300;
  const double betweenFirstAndCut = double(startTime + 100);
  rig.cycle(std::vector<T>{{"a", 1000},
                           {"b", 1000},
                           {"c", 500},
                           {"d", 1000, "Films", betweenFirstAndCut},
                           {"e", 1000}});
  EXPECT_EQ(rig.announced, (std::vector<std::string>{done("e"), done("a"), done("b"), done("d")}))
      << "b finished past the cut; d was added and finished before the cut list, unread in it";
  const std::vector<TorrentInfo> kept = {{"a", "Films", 1000},
                                         {"b", "Films", 1000},
                                         {"c", "Films", 500},
                                         {"d", "Films", 1000, betweenFirstAndCut},
                                         {"e", "Films", 1000}};
  EXPECT_EQ(rig.state.previous.torrents(), kept) << "a full list replaces everything";
  EXPECT_EQ(rig.state.listedAt, startTime + 600);
}

TEST(RefreshCycle, CutFirstListIsOnlyRecordedAndDatesTheNext) {
  RefreshRig rig;
  rig.cycle(std::vector<T>{{"a", 1000}}, true);
  EXPECT_TRUE(rig.announced.empty());
  EXPECT_EQ(rig.state.listedAt, startTime);
  rig.now += 300;
  rig.cycle(std::vector<T>{{"a", 1000},
                           {"b", 1000, "Films", double(startTime + 10)},
                           {"c", 1000, "Films", double(startTime - 3600)}});
  EXPECT_EQ(rig.announced, std::vector<std::string>{done("b")});
}

}  // namespace
}  // namespace corvane
