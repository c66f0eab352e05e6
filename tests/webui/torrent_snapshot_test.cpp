#include "webui/torrent_snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/torrent_info_compare.h"

namespace corvane {
namespace {

// Torrents without a hash are known by their name.
TEST(TorrentSnapshot, OrdersByUnsignedBytesAndKeepsTheLastRecordOfEachName) {
  // The records point at these texts: they must outlive the list.
  const std::string zeroInside("ab\0c", 4);
  const std::string longA = std::string(30, 'p') + "a";
  const std::string longB = std::string(30, 'p') + "b";
  const std::string longest = std::string(30, 'p');
  const std::vector<TorrentInfo> list = {
      {"b", "1", 1},        {"\xc3\xa9", "2", 2}, {"a", "3", 3},   {"b", "4", 4},
      {"B", "5", 5},        {"b", "6", 6},        {zeroInside, "7", 7}, {"ab", "8", 8},
      {longB, "9", 9},      {"", "10", 10},       {longA, "11", 11}, {longest, "12", 12}};
  const TorrentSnapshot snapshot(list, false);
  const std::vector<TorrentInfo> expected = {
      {"", "10", 10},     {"B", "5", 5},       {"a", "3", 3},      {"ab", "8", 8},
      {zeroInside, "7", 7}, {"b", "6", 6},     {longest, "12", 12}, {longA, "11", 11},
      {longB, "9", 9},    {"\xc3\xa9", "2", 2}};
  EXPECT_EQ(snapshot.torrents(), expected);
}

// Two torrents of one name are two torrents; two entries of one hash are
// one, the later standing; a name that reads like a hash is still a name.
TEST(TorrentSnapshot, KnowsTorrentsByHashBeforeNamesAndKeepsTheLastRecordOfEachKey) {
  const std::vector<TorrentInfo> list = {
      {"dup.bin", "", 320, std::nullopt, "BB"},  {"dup.bin", "", 1000, std::nullopt, "AA"},
      {"plain", "", 1},                          {"moved.iso", "old", 5, std::nullopt, "CC"},
      {"AA", "a name", 7},                       {"renamed.iso", "new", 6, std::nullopt, "CC"},
      {"dup.bin", "no hash", 2},
  };
  const std::vector<TorrentInfo> expected = {
      {"dup.bin", "", 1000, std::nullopt, "AA"}, {"dup.bin", "", 320, std::nullopt, "BB"},
      {"renamed.iso", "new", 6, std::nullopt, "CC"}, {"AA", "a name", 7},
      {"dup.bin", "no hash", 2},                   {"plain", "", 1}};
  const TorrentSnapshot snapshot(list, false);
  EXPECT_EQ(snapshot.torrents(), expected);
  // Records already in key order, one per key, stay as they are.
  EXPECT_EQ(TorrentSnapshot(expected, false).torrents(), expected);
}

// Texts built from a few pieces, so that many share long prefixes and runs
// of equal texts stand at every offset, with zero bytes, bytes above 0x7F
// and lengths on both sides of multiples of eight, for names and for the
// hashes of about half the records (the same texts, so names and hashes
// meet); held against a plain stable sort by key that keeps the last
// record of each key.
TEST(TorrentSnapshot, OrdersManyKeysThatShareLongPrefixesLikeAPlainSort) {
  const std::string pieces[] = {"", "a", "ab", std::string("\0", 1), "\xc3\xa9", "Season.0", "Season.01",
                                "12345678", "1234567", "123456789", "\xff"};
  std::mt19937 random(7);
  for (const std::size_t count : {std::size_t{3}, std::size_t{40}, std::size_t{700}, std::size_t{5000}}) {
    SCOPED_TRACE(count);
    const auto text = [&] {
      std::string built;
      const std::size_t parts = random() % 7;
      for (std::size_t p = 0; p < parts; ++p) built += pieces[random() % (sizeof pieces / sizeof pieces[0])];
      return built;
    };
    std::vector<std::string> names, hashes;
    for (std::size_t i = 0; i < count; ++i) {
      names.push_back(text());
      hashes.push_back(random() % 2 == 0 ? text() : std::string());
    }
    std::vector<TorrentInfo> list;
    for (std::size_t i = 0; i < count; ++i) {
      list.push_back({names[i], "", static_cast<double>(i), std::nullopt, hashes[i]});
    }
    std::vector<TorrentInfo> expected = list;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const TorrentInfo& a, const TorrentInfo& b) { return keyOf(a) < keyOf(b); });
    std::vector<TorrentInfo> lastOfEach;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (i + 1 < expected.size() && keyOf(expected[i + 1]) == keyOf(expected[i])) continue;
      lastOfEach.push_back(expected[i]);
    }
    EXPECT_EQ(TorrentSnapshot(list, false).torrents(), lastOfEach);
  }
}

TEST(TorrentSnapshot, HoldsItsOwnTextsThroughCopiesAndMoves) {
  auto texts = std::make_unique<std::vector<std::string>>(
      std::vector<std::string>{"first torrent", "second torrent", "third", "films", "C0FFEE"});
  const std::vector<std::string>& t = *texts;
  auto original = std::make_unique<TorrentSnapshot>(
      std::vector<TorrentInfo>{{t[0], t[3], 1}, {t[1], "", 2}, {t[2], "x", 3, std::nullopt, t[4]}},
      true);
  texts.reset();  // the texts the snapshot was made from are gone
  const TorrentSnapshot expected = TorrentSnapshot(
      {{"first torrent", "films", 1}, {"second torrent", "", 2}, {"third", "x", 3, std::nullopt, "C0FFEE"}},
      true);
  TorrentSnapshot copy = *original;
  TorrentSnapshot assigned;
  assigned = copy;
  TorrentSnapshot moved = std::move(*original);
  original.reset();
  EXPECT_EQ(copy, expected);
  EXPECT_EQ(assigned, expected);
  EXPECT_EQ(moved, expected);
  EXPECT_NE(copy.torrents()[0].name.data(), assigned.torrents()[0].name.data());
  EXPECT_GE(copy.sizeInBytes(), 3 * sizeof(TorrentInfo) + std::string("first torrentfilms").size());
}

}  // namespace
}  // namespace corvane

namespace corvane {
namespace {

// Adds `record` to `builder` as a list reading does: its texts first.
void build(TorrentSnapshotBuilder& builder, const TorrentInfo& record) {
  const TorrentSnapshotBuilder::Text hash = builder.appendText(record.hash);
  const TorrentSnapshotBuilder::Text name = builder.appendText(record.name);
  const TorrentSnapshotBuilder::Text label = builder.appendText(record.label);
  builder.addRecord(name, label, record.progress, record.completedAt, hash);
}

// Random records with repeated keys, enough that the block grows many
// times under the records already added.
std::vector<std::pair<std::string, std::string>> randomTexts(std::size_t count) {
  std::mt19937 random(7);
  std::vector<std::pair<std::string, std::string>> texts;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string key = std::string(random() % 20, 'k') + std::to_string(random() % (count / 2));
    texts.push_back({random() % 3 == 0 ? std::string() : key, "name " + key + std::string(random() % 40, 'n')});
  }
  return texts;
}

// What the builder makes of records added one by one is what the snapshot
// makes of them given as a list: the same order, the same record standing
// for each key.
TEST(TorrentSnapshotBuilder, BuildsWhatTheSnapshotMakesOfTheSameList) {
  const auto texts = randomTexts(5000);
  std::vector<TorrentInfo> list;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    list.push_back({texts[i].second, i % 2 ? "label" : "", static_cast<double>(i), std::nullopt, texts[i].first});
  }
  for (const bool cut : {false, true}) {
    TorrentSnapshotBuilder again;
    for (const TorrentInfo& record : list) build(again, record);
    EXPECT_EQ(again.finish(cut), TorrentSnapshot(list, cut));
  }
  // Made in steps of any budget, the snapshot is the same; a step does
  // not pass its budget by more than a run the sort orders by insertion.
  for (const std::size_t budget : {std::size_t{1}, std::size_t{50}, std::size_t{4096}}) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    TorrentSnapshotBuilder stepped;
    for (const TorrentInfo& record : list) build(stepped, record);
    stepped.startFinish(false);
    std::size_t steps = 0;
    std::size_t most = 0;
    for (bool done = false; !done; ++steps) {
      std::size_t spent = 0;
      done = stepped.finishStep(budget, spent);
      most = std::max(most, spent);
    }
    EXPECT_EQ(stepped.takeFinished(), TorrentSnapshot(list, false));
    EXPECT_GT(steps, list.size() / budget);
    EXPECT_LE(most, budget + 32 * 32);
  }
}

// A void entry or list is taken back from the end; a list standing after
// another drops the one before from the front.
TEST(TorrentSnapshotBuilder, TakesBackFromTheEndAndDropsFromTheFront) {
  const std::vector<TorrentInfo> first = {{"a", "1", 1, std::nullopt, "H1"}, {"b", "2", 2}};
  const std::vector<TorrentInfo> second = {{"c", "3", 3, 1700000000.0, "H2"}, {"d", "", 4}};
  struct Row {
    const char* what;
    bool dropFirst;
    bool truncateSecond;
    std::vector<TorrentInfo> expected;
  };
  const Row rows[] = {
      {"both kept", false, false, {first[0], second[0], first[1], second[1]}},
      {"the second taken back", false, true, first},
      {"the first dropped", true, false, second},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TorrentSnapshotBuilder builder;
    for (const TorrentInfo& record : first) build(builder, record);
    const std::size_t records = builder.recordCount();
    const std::size_t text = builder.textBytes();
    for (const TorrentInfo& record : second) build(builder, record);
    if (row.truncateSecond) builder.truncate(records, text);
    if (row.dropFirst) builder.dropFront(records, text);
    EXPECT_EQ(builder.finish(false), TorrentSnapshot(row.expected, false));
  }
}

// The next list is built in the memory of the one before: the storage is
// cleared, not freed, and the same blocks come back.
TEST(TorrentSnapshotBuilder, BuildsTheNextListInTheStorageOfTheLast) {
  const auto texts = randomTexts(2000);
  TorrentSnapshotBuilder builder;
  for (const auto& text : texts) build(builder, {text.second, "", 0, std::nullopt, text.first});
  TorrentSnapshot last = builder.finish(false);
  const std::size_t size = last.sizeInBytes();
  const TorrentInfo* const records = last.torrents().data();
  last.clearKeepingStorage();
  EXPECT_TRUE(last.torrents().empty());
  TorrentSnapshotBuilder next(std::move(last));
  for (const auto& text : texts) build(next, {text.second, "", 0, std::nullopt, text.first});
  const TorrentSnapshot again = next.finish(false);
  EXPECT_EQ(again.sizeInBytes(), size);
  EXPECT_EQ(again.torrents().data(), records);
  // Its pages were handed back meanwhile: what was written afresh reads right.
  TorrentSnapshotBuilder check;
  for (const auto& text : texts) build(check, {text.second, "", 0, std::nullopt, text.first});
  EXPECT_EQ(again, check.finish(false));
}

}  // namespace
}  // namespace corvane
