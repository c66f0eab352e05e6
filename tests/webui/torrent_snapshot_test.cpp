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
