#include "webui/torrent_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/loopback_webui.h"
#include "tests/support/torrent_info_compare.h"

namespace corvane {
namespace {

using test::listBody;
using test::listEntry;
using test::ListedTorrent;

const Clock stillClock = [] { return std::uint32_t{0}; };

// A snapshot that a failed reading must leave alone.
TorrentSnapshot previousSnapshot() {
  return {{"Old", {"Old", "kept", 500}}};
}

TEST(JsonTextOf, CutsFromFirstOpeningToLastClosingBrace) {
  struct Row {
    std::string reply;
    std::string json;
  };
  const Row rows[] = {
      {"HTTP/1.1 200 OK\r\n\r\n{\"a\":{\"b\":1}}\r\ntrailer", "{\"a\":{\"b\":1}}"},
      {"pre {x} mid {y} post", "{x} mid {y}"},
      {"cut short {\"a\":[1,", "{\"a\":[1,"},
      {"} before {", "{"},
      {"no braces at all", ""},
      {"", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reply);
    EXPECT_EQ(jsonTextOf(row.reply), row.json);
  }
}

TEST(ReadTorrentList, FillsSnapshotByNameInByteOrder) {
  TorrentSnapshot snapshot = previousSnapshot();
  const ListReading reading =
      readTorrentList(listBody({listEntry({"b.iso", 1000, "linux"}), listEntry({"B", 125, ""}),
                                listEntry({"\xc3\xa9t\xc3\xa9", 0, "x"}), listEntry({"a", 999, ""})}),
                      snapshot, stillClock);
  EXPECT_EQ(reading.outcome, ListOutcome::Read);
  EXPECT_EQ(reading.count, 4u);
  std::vector<TorrentInfo> records;
  for (const auto& [name, info] : snapshot) {
    EXPECT_EQ(name, info.name);
    records.push_back(info);
  }
  const std::vector<TorrentInfo> expected = {{"B", "", 125},
                                             {"a", "", 999},
                                             {"b.iso", "linux", 1000},
                                             {"\xc3\xa9t\xc3\xa9", "x", 0}};
  EXPECT_EQ(records, expected);
}

TEST(ReadTorrentList, EmptyListEmptiesTheSnapshot) {
  TorrentSnapshot snapshot = previousSnapshot();
  const ListReading reading = readTorrentList(listBody({}), snapshot, stillClock);
  EXPECT_EQ(reading.outcome, ListOutcome::Read);
  EXPECT_EQ(reading.count, 0u);
  EXPECT_TRUE(snapshot.empty());
}

TEST(ReadTorrentList, LaterEntryOfSameNameWinsAndBothAreCounted) {
  TorrentSnapshot snapshot;
  const ListReading reading = readTorrentList(
      listBody({listEntry({"dup", 300, "first"}), listEntry({"dup", 1000, "second"})}), snapshot,
      stillClock);
  EXPECT_EQ(reading.count, 2u);
  ASSERT_EQ(snapshot.size(), 1u);
  EXPECT_EQ(snapshot.at("dup"), (TorrentInfo{"dup", "second", 1000}));
}

TEST(ReadTorrentList, TakesEntriesOfAnyLengthFromTwelveAndFractionalProgress) {
  TorrentSnapshot snapshot;
  const ListReading reading = readTorrentList(
      "{\"torrents\":[[0,0,\"twelve\",0,12.5,0,0,0,0,0,0,\"L\"],"
      "[0,0,\"longer\",0,-1,0,0,0,0,0,0,\"\",0,0,0,0,0,0,0,0,0,\"extra\"]]}",
      snapshot, stillClock);
  EXPECT_EQ(reading.outcome, ListOutcome::Read);
  EXPECT_EQ(snapshot.at("twelve"), (TorrentInfo{"twelve", "L", 12.5}));
  EXPECT_EQ(snapshot.at("longer"), (TorrentInfo{"longer", "", -1}));
}

TEST(ReadTorrentList, StopsAfterTheEntryThatPassedTheProcessingLimit) {
  const std::uint32_t nearWrap = 0xFFFFFFFFu - 3000u;
  struct Row {
    const char* what;
    std::vector<std::uint32_t> readings;  // the start, then one after each entry
    std::vector<std::string> stored;
  };
  const Row rows[] = {
      {"limit never passed", {0, 1, 2, 3, 4, 5}, {"t0", "t1", "t2", "t3", "t4"}},
      {"exactly the limit goes on", {0, 5000, 10000, 10001}, {"t0", "t1", "t2"}},
      {"passed at the first entry", {100, 10101}, {"t0"}},
      {"the tick wraps", {nearWrap, nearWrap + 9000u, nearWrap + 10001u}, {"t0", "t1"}},
  };
  std::vector<std::string> entries;
  for (int i = 0; i < 5; ++i) entries.push_back(listEntry({"t" + std::to_string(i), 10 * i, ""}));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::size_t reads = 0;
    const Clock clock = [&] {
      const std::size_t i = reads < row.readings.size() ? reads : row.readings.size() - 1;
      ++reads;
      return row.readings[i];
    };
    TorrentSnapshot snapshot = previousSnapshot();
    const ListReading reading = readTorrentList(listBody(entries), snapshot, clock);
    EXPECT_EQ(reading.outcome, ListOutcome::Read);
    EXPECT_EQ(reading.count, 5u);
    std::vector<std::string> stored;
    for (const auto& record : snapshot) stored.push_back(record.first);
    EXPECT_EQ(stored, row.stored);
  }
}

TEST(ReadTorrentList, RejectsOtherShapesAndLeavesSnapshotUntouched) {
  const std::string good = listEntry({"good", 1000, ""});
  struct Row {
    const char* what;
    std::string json;
    ListOutcome outcome;
  };
  const Row rows[] = {
      {"empty text", "", ListOutcome::NotParsed},
      {"not JSON", "{not json}", ListOutcome::NotParsed},
      {"cut short", "{\"torrents\":[[\"h\",201,\"n\"", ListOutcome::NotParsed},
      {"no torrents key", "{\"build\":25406}", ListOutcome::Malformed},
      {"torrents not an array", "{\"torrents\":{\"a\":1}}", ListOutcome::Malformed},
      {"torrents a string", "{\"torrents\":\"[]\"}", ListOutcome::Malformed},
      {"entry not an array", "{\"torrents\":[" + good + ",\"entry\"]}", ListOutcome::Malformed},
      {"entry an object", "{\"torrents\":[{\"name\":\"x\"}]}", ListOutcome::Malformed},
      {"eleven elements", "{\"torrents\":[[0,0,\"n\",0,1000,0,0,0,0,0,0]]}",
       ListOutcome::Malformed},
      {"empty entry", "{\"torrents\":[[]]}", ListOutcome::Malformed},
      {"name a number", "{\"torrents\":[[0,0,7,0,1000,0,0,0,0,0,0,\"\"]]}",
       ListOutcome::Malformed},
      {"label null", "{\"torrents\":[[0,0,\"n\",0,1000,0,0,0,0,0,0,null]]}",
       ListOutcome::Malformed},
      {"progress a string", "{\"torrents\":[[0,0,\"n\",0,\"1000\",0,0,0,0,0,0,\"\"]]}",
       ListOutcome::Malformed},
      {"bad entry after good ones", "{\"torrents\":[" + good + "," + good + ",[1]]}",
       ListOutcome::Malformed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TorrentSnapshot snapshot = previousSnapshot();
    EXPECT_EQ(readTorrentList(row.json, snapshot, stillClock).outcome, row.outcome);
    EXPECT_EQ(snapshot, previousSnapshot());
  }
}

}  // namespace
}  // namespace corvane
