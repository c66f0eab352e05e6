#include "app/refresh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "hub/chat_escape.h"
#include "hub/hub_limits.h"
#include "platform/tick.h"
#include "tests/support/loopback_webui.h"
#include "tests/support/torrent_info_compare.h"
#include "tests/support/text_checks.h"
#include "webui/torrent_list.h"

namespace corvane {
namespace {

using test::repeated;
using test::isUtf8;

struct T {
  std::string name;
  double progress;
  std::string label = "Films";
  std::optional<double> completedAt = std::nullopt;
  std::string hash = "";  // none: known by the name
};

// Some Tuesday in 2023, in seconds since 1970.
constexpr std::int64_t startTime = 1700000000;

// Runs refresh cycles over a sequence of lists (nullopt: the fetch fails)
// and records what was announced and printed. The wall clock stands at
// `now` and moves only when a test moves it.
struct RefreshRig {
  RefreshState state;
  std::int64_t now = startTime;
  TextEncoding hubEncoding;  // what the hub's texts are written in
  std::vector<std::string> announced;
  std::string printed;
  // When set, each cycle runs as a `RefreshCycle` stepped with this budget;
  // `steps` counts the steps of the last cycle.
  std::optional<std::size_t> budget;
  std::size_t steps = 0;

  // `cut`: the list was cut by the processing limit after these entries.
  void cycle(const std::optional<std::vector<T>>& list, bool cut = false) {
    TorrentSnapshot snapshot;
    if (list) {
      std::vector<TorrentInfo> records;
      for (const T& t : *list) records.push_back({t.name, t.label, t.progress, t.completedAt, t.hash});
      snapshot = TorrentSnapshot(records, cut);
    }
    run(list.has_value(), snapshot);
  }

  // A cycle over the list reply around `entries` (`test::listEntry`), read
  // as the WebUI client reads it.
  void cycleOnReply(const std::vector<std::string>& entries) {
    TorrentSnapshot snapshot;
    const Clock still = [] { return std::uint32_t{0}; };
    const bool read = readTorrentList(test::listBody(entries), snapshot, still).outcome == ListOutcome::Read;
    ASSERT_TRUE(read);
    run(true, snapshot);
  }

  // The time moves on by `seconds`, then a cycle over `list`.
  void cycleAfter(std::int64_t seconds, const std::vector<T>& list) {
    now += seconds;
    cycle(list);
  }

 private:
  void run(bool fetched, TorrentSnapshot& snapshot) {
    testing::internal::CaptureStdout();
    const Announce announce = [this](const std::string& a) { announced.push_back(a); };
    if (budget) {
      RefreshCycle cycle(state, fetched, snapshot, announce, [this] { return now; }, hubEncoding);
      for (steps = 1; !cycle.step(*budget); ++steps) {
      }
      if (fetched) snapshot = cycle.takeStorage();
    } else {
      runRefreshCycle(state, fetched, snapshot, announce, [this] { return now; }, hubEncoding);
    }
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
  EXPECT_EQ(rig.announced, (std::vector<std::string>{done("a"), done("b"), done("c")}))
      << "b finished again after a re-check; c was away at 500 and came back complete";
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
  // Two more of the name "b", told apart by their hashes.
  const T two{"b", 1, "Two", std::nullopt, "H2"};
  const T one{"b", 1, "One", std::nullopt, "H1"};
  rig.cycle(std::vector<T>{{"b", 1}, two, {"a", 1}, {"ab", 1}, {"\xc3\xa9t\xc3\xa9", 1}, one, {"B", 1}});
  T twoDone = two, oneDone = one;
  twoDone.progress = oneDone.progress = 1000;
  rig.cycle(std::vector<T>{{"b", 1000}, oneDone, {"a", 1000}, {"ab", 1000}, twoDone,
                           {"\xc3\xa9t\xc3\xa9", 1000}, {"B", 1000}});
  const std::vector<std::string> expected = {done("B"),        done("a"),        done("ab"),
                                             done("b"),        done("b", "One"), done("b", "Two"),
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

// On a hub that speaks CP1251 a Cyrillic letter is one byte on the wire:
// a name of 264 letters (528 bytes in UTF-8) is announced whole, a longer
// one keeps as many letters as the hub's bytes allow.
TEST(RefreshCycle, NamesAreShortenedForACodePageHubByItsOwnBytes) {
  const TextEncoding cp1251 = *TextEncoding::open(1251);
  const std::string fits = repeated("Кино", 66);  // 264 letters: 300 on the wire with the frame
  const std::string longer = repeated("Кино", 100);
  for (const std::string& name : {fits, longer}) {
    SCOPED_TRACE(name.size());
    RefreshRig rig;
    rig.hubEncoding = cp1251;
    rig.cycle(std::vector<T>{{name, 10}});
    rig.cycle(std::vector<T>{{name, 1000}});
    EXPECT_EQ(rig.printed, done(name) + "\n");
    ASSERT_EQ(rig.announced.size(), 1u);
    const std::string& text = rig.announced[0];
    std::string wire;
    appendEscapedChat(wire, text, cp1251);
    EXPECT_LE(wire.size(), maxChatTextBytes);
    EXPECT_GE(wire.size() + 1, maxChatTextBytes) << "shortened no more than it must";
    EXPECT_TRUE(isUtf8(text));
    EXPECT_EQ(text == done(name), name == fits);
  }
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

// Two torrents of one name (the same file in two folders) are two: each is
// announced once, when it finishes, however the WebUI orders its list.
TEST(RefreshCycle, TwoTorrentsOfOneNameAreEachAnnouncedWhenTheyFinish) {
  const auto entry = [](const char* hash, int progress) {
    return test::listEntry({"dup.bin", progress, "Films", std::nullopt, std::nullopt, hash});
  };
  const char* const first = "A1B2C3D4E5F60718293A4B5C6D7E8F9012345678";
  const char* const second = "0F1E2D3C4B5A69788796A5B4C3D2E1F012345678";
  RefreshRig rig;
  rig.cycleOnReply({entry(first, 100), entry(second, 50)});
  rig.cycleOnReply({entry(first, 1000), entry(second, 320)});
  EXPECT_EQ(rig.announced, std::vector<std::string>{done("dup.bin")}) << "the first finished";
  rig.cycleOnReply({entry(second, 900), entry(first, 1000)});
  rig.cycleOnReply({entry(first, 1000), entry(second, 900)});
  EXPECT_EQ(rig.announced.size(), 1u) << "the second is still at 90%, whatever the order";
  rig.cycleOnReply({entry(second, 1000), entry(first, 1000)});
  EXPECT_EQ(rig.announced, (std::vector<std::string>{done("dup.bin"), done("dup.bin")}))
      << "the second finished";
  rig.cycleOnReply({entry(first, 1000), entry(second, 1000)});
  EXPECT_EQ(rig.announced.size(), 2u);
}

// Torrents without a hash are known by their name, apart from hashes: a
// name that reads as another torrent's hash is not that torrent.
TEST(RefreshCycle, TorrentsWithoutAHashAreKnownByTheirName) {
  RefreshRig rig;
  rig.cycle(std::vector<T>{{"a", 500}, {"a", 1000, "Films", std::nullopt, "AA"}, {"AA", 500}});
  rig.cycle(std::vector<T>{{"AA", 1000}, {"a", 1000}, {"a", 1000, "Films", std::nullopt, "AA"}});
  EXPECT_EQ(rig.announced, (std::vector<std::string>{done("AA"), done("a")}));
  rig.cycle(std::vector<T>{{"a", 1000, "Films", std::nullopt, "AA"}, {"AA", 1000}, {"a", 1000}});
  EXPECT_EQ(rig.announced.size(), 2u);
}

// A WebUI that restarts lists nothing at first, then everything again. A
// torrent the lists lacked is compared with its state from before: one that
// finished meanwhile is announced once, its completion time older than the
// lists that lacked it; one that was complete is not announced again.
TEST(RefreshCycle, TorrentMissingFromListsKeepsItsStateUntilItIsBack) {
  const double finishedMeanwhile = double(startTime + 100);
  struct Row {
    const char* what;
    double before;
    std::vector<std::vector<T>> between;  // each 5 minutes after the one before
    bool cut;  // the lists between were cut after the torrents they hold
    double back;
    bool announced;
  };
  const Row rows[] = {
      {"unfinished, then an empty list", 515, {{}}, false, 1000, true},
      {"unfinished, then lists of others", 515, {{{"other", 10}}, {{"other", 20}}}, false, 1000, true},
      {"unfinished, then a list cut before it", 515, {{{"other", 10}}}, true, 1000, true},
      {"finished, then an empty list", 1000, {{}}, false, 1000, false},
      {"finished, then lists of others", 1000, {{{"other", 10}}, {}, {{"other", 20}}}, false, 1000,
       false},
      {"unfinished, and still when back", 515, {{}}, false, 600, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RefreshRig rig;
    rig.cycle(std::vector<T>{{"x", row.before, "Films", row.before == 1000 ? startTime - 86400.0 : 0.0}});
    for (const std::vector<T>& list : row.between) {
      rig.now += 300;
      rig.cycle(list, row.cut);
    }
    rig.cycleAfter(300, {{"x", row.back, "Films", row.back == 1000 ? finishedMeanwhile : 0.0}});
    EXPECT_EQ(rig.announced, row.announced ? std::vector<std::string>{done("x")}
                                           : std::vector<std::string>{});
    rig.cycleAfter(300, {{"x", row.back, "Films", row.back == 1000 ? finishedMeanwhile : 0.0}});
    EXPECT_EQ(rig.announced.size(), row.announced ? 1u : 0u) << "announced once only";
  }
}

// A WebUI that restarts may hide for a list what was added and finished
// just before: a torrent new in the list is dated against the last list
// that held a torrent then missing, as long as that one is kept.
TEST(RefreshCycle, NewTorrentHiddenByAnEmptyListIsStillNews) {
  RefreshRig rig;
  rig.cycle(std::vector<T>{{"x", 515}});
  rig.cycleAfter(300, {});
  rig.cycleAfter(300, {{"x", 1000, "Films", double(startTime + 200)},
                       {"y", 1000, "Films", double(startTime + 100)}});
  EXPECT_EQ(rig.announced, (std::vector<std::string>{done("x"), done("y")}));
  // Nothing is missing any more: news is dated against the last list again.
  rig.cycleAfter(300, {{"x", 1000}, {"y", 1000}, {"z", 1000, "Films", double(startTime + 100)}});
  EXPECT_EQ(rig.announced.size(), 2u);
}

// Kept state lasts 60 minutes from the last list that held the torrent;
// after that it is forgotten, and a torrent back later is new again: the
// completion time decides.
TEST(RefreshCycle, TorrentAwayLongerThanAnHourIsForgotten) {
  struct Row {
    const char* what;
    std::int64_t away;  // from the list that held it to the list it is back in
    std::optional<double> completedAt;
    bool announced;
  };
  const double longAgo = double(startTime - 86400);
  const Row rows[] = {
      {"60 minutes: its state kept", keptMissingS, std::nullopt, true},
      {"60 minutes, completed long ago: its state decides", keptMissingS, longAgo, true},
      {"61 minutes: new, no completion time", keptMissingS + 60, std::nullopt, false},
      {"61 minutes: new, completed long ago", keptMissingS + 60, longAgo, false},
      {"61 minutes: new, completed after the last list",
       keptMissingS + 60, double(startTime + keptMissingS), true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    RefreshRig rig;
    rig.cycle(std::vector<T>{{"x", 515}});
    rig.cycleAfter(60, {});
    rig.cycleAfter(row.away - 120, {});
    rig.cycleAfter(60, {{"x", 1000, "Films", row.completedAt}});
    EXPECT_EQ(rig.announced, row.announced ? std::vector<std::string>{done("x")}
                                           : std::vector<std::string>{});
  }
  // What is forgotten is let go.
  RefreshRig rig;
  rig.cycle(std::vector<T>{{"x", 515}, {"y", 10}});
  const std::size_t held = rig.state.previous.sizeInBytes();
  rig.cycleAfter(60, {});
  EXPECT_EQ(rig.state.previous.torrents().size(), 2u);
  EXPECT_LE(rig.state.previous.sizeInBytes(), held) << "a kept record costs what it did";
  rig.cycleAfter(keptMissingS, {});
  EXPECT_TRUE(rig.state.previous.torrents().empty());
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
                                         {"e", "Films", 1000},
                                         {"gone", "Films", 500}};
  EXPECT_EQ(rig.state.previous.torrents(), kept)
      << "a full list replaces everything it holds, and what it lacks is kept";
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

namespace corvane {
namespace {

// Lists of `count` torrents by hash (and a few by name), from `first` on,
// with the ones `finishedFrom` and past complete.
std::vector<T> numberedList(int first, int count, int finishedFrom) {
  std::vector<T> list;
  for (int i = first; i < first + count; ++i) {
    const std::string number = std::to_string(1000000 + i * 7919 % 1000003);
    const bool byName = i % 97 == 0;
    list.push_back({"torrent " + number, i >= finishedFrom ? 1000.0 : 500.0, "L" + std::to_string(i % 5),
                    startTime - 5, byName ? "" : "H" + number});
  }
  return list;
}

// Everything a cycle leaves for the next, as a text to compare.
std::string stateOf(const RefreshState& state) {
  std::string text = state.listedAt ? std::to_string(*state.listedAt) : "none";
  for (std::size_t i = 0; i < state.previous.torrents().size(); ++i) {
    const TorrentInfo& t = state.previous.torrents()[i];
    const Sighting sighting = sightingOf(state, i);
    text += "|" + std::string(t.hash) + "/" + std::string(t.name) + "/" + std::string(t.label) + "/" +
            std::to_string(t.progress) + "/" + std::to_string(sighting.heldAt) + "/" +
            std::to_string(static_cast<int>(sighting.listing));
  }
  return text + (state.previous.cut() ? "|cut" : "");
}

// The same lists through the whole cycle and through cycles stepped with
// budgets from one unit up: the same lines, announcements (and their
// order) and state after each, through a first list, finishing torrents,
// removed ones that are kept, a cut list and a failed fetch.
TEST(RefreshCycle, SteppedCyclesDoWhatTheWholeCycleDoes) {
  const std::vector<std::pair<std::optional<std::vector<T>>, bool>> lists = {
      {numberedList(0, 3000, 3000), false},
      {numberedList(0, 3000, 2500), false},   // 500 finish
      {numberedList(100, 2900, 2400), false},  // 100 gone, kept; 100 more finish
      {numberedList(100, 1000, 0), true},     // cut: all it read is complete
      {std::nullopt, false},
      {numberedList(0, 3000, 0), false},
  };
  RefreshRig whole;
  std::vector<RefreshRig> stepped(4);
  const std::size_t budgets[] = {1, 37, 1000, 100000};
  for (std::size_t r = 0; r < stepped.size(); ++r) stepped[r].budget = budgets[r];
  for (std::size_t l = 0; l < lists.size(); ++l) {
    whole.now += 60;
    whole.cycle(lists[l].first, lists[l].second);
    for (RefreshRig& rig : stepped) {
      SCOPED_TRACE("list " + std::to_string(l) + ", budget " + std::to_string(*rig.budget));
      rig.now += 60;
      rig.cycle(lists[l].first, lists[l].second);
      EXPECT_EQ(rig.printed, whole.printed);
      EXPECT_EQ(rig.announced, whole.announced);
      EXPECT_EQ(stateOf(rig.state), stateOf(whole.state));
    }
  }
  // 500, then 100; the cut list's 1,000 that were at 500; then the 100
  // kept while gone and the 1,300 the cut list did not read.
  EXPECT_EQ(whole.announced.size(), 500u + 100u + 1000u + 100u + 1300u);
}

// The work of a long list is spread over many steps, none much over its
// budget, and the state others read between the steps is the one before
// the cycle until a single step puts the new one in place.
TEST(RefreshCycle, StepsSpreadTheWorkAndChangeTheStateInOneStep) {
  RefreshRig rig;
  rig.cycle(numberedList(0, 20000, 20000));
  std::vector<TorrentInfo> records;
  const std::vector<T> next = numberedList(10, 20000, 19000);
  for (const T& t : next) records.push_back({t.name, t.label, t.progress, t.completedAt, t.hash});
  TorrentSnapshot list(records, false);
  const std::string before = stateOf(rig.state);
  std::vector<std::string> announced;
  RefreshCycle cycle(rig.state, true, list, [&](const std::string& a) { announced.push_back(a); },
                     [&rig] { return rig.now + 60; });
  constexpr std::size_t budget = 2000;
  std::size_t steps = 0;
  // Where the state's parts lie and what they hold: a change to any shows.
  const auto placeOf = [&rig] {
    return std::make_tuple(rig.state.previous.torrents().data(), rig.state.previous.torrents().size(),
                           rig.state.sightings.data(), rig.state.listedAt);
  };
  std::size_t changes = 0;  // steps after which the state differed from the one before
  auto last = placeOf();
  testing::internal::CaptureStdout();
  for (bool done = false; !done; ++steps) {
    done = cycle.step(budget);
    if (placeOf() != last) ++changes;
    last = placeOf();
  }
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(changes, 1u);
  EXPECT_NE(stateOf(rig.state), before);
  // 1,000 finish, and the ten new ones finished since the list before.
  EXPECT_EQ(announced.size(), 1010u);
  // Every record of both lists is compared at eight units, and the new
  // list is walked once more for what the state keeps of it.
  EXPECT_GT(steps, 20000u * 8 / budget);
}

}  // namespace
}  // namespace corvane
