#include "app/refresh.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace corvane {
namespace {

struct T {
  std::string name;
  double progress;
  std::string label = "Films";
};

// Runs refresh cycles over a sequence of lists (nullopt: the fetch fails)
// and records what was announced and printed.
struct RefreshRig {
  TorrentSnapshot previous;
  std::vector<std::string> announced;
  std::string printed;

  void cycle(const std::optional<std::vector<T>>& list) {
    const FetchTorrents fetch = [&list](TorrentSnapshot& snapshot) {
      if (!list) return false;
      for (const T& t : *list) snapshot[t.name] = TorrentInfo{t.name, t.label, t.progress};
      return true;
    };
    testing::internal::CaptureStdout();
    runRefreshCycle(previous, fetch, [this](const std::string& a) { announced.push_back(a); });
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

TEST(RefreshCycle, EmptyListEmptiesThePreviousSnapshot) {
  RefreshRig rig;
  rig.cycle(std::vector<T>{{"a", 10}});
  rig.cycle(std::vector<T>{});
  EXPECT_TRUE(rig.previous.empty());
  rig.cycle(std::vector<T>{{"a", 1000}});
  EXPECT_TRUE(rig.announced.empty());
}

}  // namespace
}  // namespace corvane
