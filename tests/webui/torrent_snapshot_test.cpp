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

// Records that point at the literals given.
std::vector<TorrentInfo> records(const std::vector<const char*>& names, double progress) {
  std::vector<TorrentInfo> out;
  for (const char* name : names) out.push_back({name, "", progress});
  return out;
}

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

// Names built from a few pieces, so that many share long prefixes and runs
// of equal names stand at every offset, with zero bytes, bytes above 0x7F
// and lengths on both sides of multiples of eight; held against a plain
// stable sort by name that keeps the last record of each name.
TEST(TorrentSnapshot, OrdersManyNamesThatShareLongPrefixesLikeAPlainSort) {
  const std::string pieces[] = {"", "a", "ab", std::string("\0", 1), "\xc3\xa9", "Season.0", "Season.01",
                                "12345678", "1234567", "123456789", "\xff"};
  std::mt19937 random(7);
  for (const std::size_t count : {std::size_t{3}, std::size_t{40}, std::size_t{700}, std::size_t{5000}}) {
    SCOPED_TRACE(count);
    std::vector<std::string> names;
    for (std::size_t i = 0; i < count; ++i) {
      std::string name;
      const std::size_t parts = random() % 7;
      for (std::size_t p = 0; p < parts; ++p) name += pieces[random() % (sizeof pieces / sizeof pieces[0])];
      names.push_back(name);
    }
    std::vector<TorrentInfo> list;
    for (std::size_t i = 0; i < count; ++i) list.push_back({names[i], "", static_cast<double>(i)});
    std::vector<TorrentInfo> expected = list;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const TorrentInfo& a, const TorrentInfo& b) { return a.name < b.name; });
    std::vector<TorrentInfo> lastOfEach;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (i + 1 < expected.size() && expected[i + 1].name == expected[i].name) continue;
      lastOfEach.push_back(expected[i]);
    }
    EXPECT_EQ(TorrentSnapshot(list, false).torrents(), lastOfEach);
  }
}

TEST(TorrentSnapshot, HoldsItsOwnTextsThroughCopiesAndMoves) {
  auto names = std::make_unique<std::vector<std::string>>(
      std::vector<std::string>{"first torrent", "second torrent", "third"});
  auto original = std::make_unique<TorrentSnapshot>(
      std::vector<TorrentInfo>{{(*names)[0], "films", 1}, {(*names)[1], "", 2}, {(*names)[2], "x", 3}},
      true);
  names.reset();  // the texts the snapshot was made from are gone
  const TorrentSnapshot expected = TorrentSnapshot(
      {{"first torrent", "films", 1}, {"second torrent", "", 2}, {"third", "x", 3}}, true);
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

TEST(Overlay, KeepsBaseRecordsOnlyWhereTheUpdateHasNoneOfTheName) {
  struct Row {
    const char* what;
    std::vector<const char*> base;    // at progress 1
    std::vector<const char*> update;  // at progress 2
    std::vector<TorrentInfo> merged;
  };
  const Row rows[] = {
      {"no base", {}, {"a", "b"}, records({"a", "b"}, 2)},
      {"no update", {"a", "b"}, {}, records({"a", "b"}, 1)},
      {"interleaved", {"a", "c", "e"}, {"b", "d"},
       {{"a", "", 1}, {"b", "", 2}, {"c", "", 1}, {"d", "", 2}, {"e", "", 1}}},
      {"the same names", {"a", "b"}, {"a", "b"}, records({"a", "b"}, 2)},
      {"a prefix first", {"ab", "b"}, {"a", "abc"},
       {{"a", "", 2}, {"ab", "", 1}, {"abc", "", 2}, {"b", "", 1}}},
      {"bytes above 0x7F last", {"\xc3\xa9"}, {"z"}, {{"z", "", 2}, {"\xc3\xa9", "", 1}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const TorrentSnapshot merged = overlay(TorrentSnapshot(records(row.base, 1), false),
                                           TorrentSnapshot(records(row.update, 2), true));
    EXPECT_EQ(merged.torrents(), row.merged);
    EXPECT_FALSE(merged.cut());
  }
}

}  // namespace
}  // namespace corvane
