#include "webui/torrent_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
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
TorrentSnapshot previousSnapshot() { return test::snapshotOf({{"Old", "kept", 500}}); }

// The names of the snapshot's records, in byte order.
std::vector<std::string> namesOf(const TorrentSnapshot& snapshot) {
  std::vector<std::string> names;
  for (const TorrentInfo& record : snapshot.torrents()) names.emplace_back(record.name);
  std::sort(names.begin(), names.end());
  return names;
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

TEST(ReadTorrentList, FillsSnapshotInKeyOrderWithEachEntrysHash) {
  TorrentSnapshot snapshot = previousSnapshot();
  const ListReading reading = readTorrentList(
      listBody({listEntry({"b.iso", 1000, "linux", std::nullopt, std::nullopt, "0C"}),
                listEntry({"B", 125, "", std::nullopt, std::nullopt, "A1"}),
                "[0,201,\"no hash\",0,5,0,0,0,0,0,0,\"\"]",
                listEntry({"\xc3\xa9t\xc3\xa9", 0, "x", std::nullopt, std::nullopt, "0B"}),
                listEntry({"a", 999, "", std::nullopt, std::nullopt, "FF"})}),
      snapshot, stillClock);
  EXPECT_EQ(reading.outcome, ListOutcome::Read);
  EXPECT_EQ(reading.count, 5u);
  const std::vector<TorrentInfo> expected = {{"\xc3\xa9t\xc3\xa9", "x", 0, std::nullopt, "0B"},
                                             {"b.iso", "linux", 1000, std::nullopt, "0C"},
                                             {"B", "", 125, std::nullopt, "A1"},
                                             {"a", "", 999, std::nullopt, "FF"},
                                             {"no hash", "", 5}};
  EXPECT_EQ(snapshot.torrents(), expected);
  EXPECT_FALSE(snapshot.cut());
}

// What an entry holds at 0 decides what the torrent is known by: a string
// that is not empty is its hash, anything else leaves it its name.
TEST(ReadTorrentList, TakesElementZeroAsTheHashOnlyWhenItIsAString) {
  struct Row {
    std::string first;
    std::string hash;
  };
  const Row rows[] = {
      {"\"3F8A0C2B\"", "3F8A0C2B"}, {"\"x\"", "x"}, {"\"\"", ""}, {"0", ""},
      {"null", ""},                 {"[\"3F\"]", ""}, {"{}", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.first);
    TorrentSnapshot snapshot;
    ASSERT_EQ(readTorrentList(listBody({"[" + row.first + ",201,\"n\",0,500,0,0,0,0,0,0,\"\"]"}),
                              snapshot, stillClock)
                  .outcome,
              ListOutcome::Read);
    EXPECT_EQ(snapshot, test::snapshotOf({{"n", "", 500, std::nullopt, row.hash}}));
  }
}

TEST(ReadTorrentList, ReadsEscapedNamesAsUtf8PastEmptyObjects) {
  TorrentSnapshot snapshot;
  const ListReading reading = readTorrentList(
      "{\"build\":1,\"props\":{},\"torrents\":[[0,0,\"Caf\\u00e9.mkv\",0,1000,0,0,0,0,0,0,\"{}\"],"
      "[0,0,\"\\ud83d\\ude00 \\ud83d\",0,500,0,0,0,0,0,0,\"\"]],\"later\":{ }}",
      snapshot, stillClock);
  EXPECT_EQ(reading.outcome, ListOutcome::Read);
  EXPECT_EQ(reading.count, 2u);
  const std::vector<TorrentInfo> expected = {{"Caf\xc3\xa9.mkv", "{}", 1000},
                                             {"\xf0\x9f\x98\x80 \xef\xbf\xbd", "", 500}};
  EXPECT_EQ(snapshot.torrents(), expected);
}

TEST(ReadTorrentList, EmptyListEmptiesTheSnapshot) {
  TorrentSnapshot snapshot = previousSnapshot();
  const ListReading reading = readTorrentList(listBody({}), snapshot, stillClock);
  EXPECT_EQ(reading.outcome, ListOutcome::Read);
  EXPECT_EQ(reading.count, 0u);
  EXPECT_TRUE(snapshot.torrents().empty());
}

// Two torrents of one name (the same file in two folders) are two torrents;
// two entries of one key are one, the later standing. All entries count.
TEST(ReadTorrentList, KeepsTheLastEntryOfEachKeyAndCountsThemAll) {
  const auto hashed = [](const char* name, int progress, const char* label, const char* hash) {
    return listEntry({name, progress, label, std::nullopt, std::nullopt, hash});
  };
  const auto unhashed = [](const char* name, int progress, const char* label) {
    return "[0,201,\"" + std::string(name) + "\",0," + std::to_string(progress) +
           ",0,0,0,0,0,0,\"" + label + "\"]";
  };
  struct Row {
    const char* what;
    std::vector<std::string> entries;
    std::vector<TorrentInfo> records;
  };
  const Row rows[] = {
      {"one name, two hashes",
       {hashed("dup.bin", 1000, "b", "BB"), hashed("dup.bin", 320, "a", "AA")},
       {{"dup.bin", "a", 320, std::nullopt, "AA"}, {"dup.bin", "b", 1000, std::nullopt, "BB"}}},
      {"one hash twice",
       {hashed("dup", 300, "first", "AA"), hashed("dup", 1000, "second", "AA")},
       {{"dup", "second", 1000, std::nullopt, "AA"}}},
      {"one hash under two names",
       {hashed("old name", 300, "", "AA"), hashed("new name", 400, "", "AA")},
       {{"new name", "", 400, std::nullopt, "AA"}}},
      {"one name twice without a hash",
       {unhashed("dup", 300, "first"), unhashed("dup", 1000, "second")},
       {{"dup", "second", 1000}}},
      {"one name with a hash and without",
       {unhashed("dup", 300, "first"), hashed("dup", 1000, "second", "AA")},
       {{"dup", "second", 1000, std::nullopt, "AA"}, {"dup", "first", 300}}},
      {"a name that reads as another entry's hash",
       {hashed("x", 300, "", "AA"), unhashed("AA", 1000, "")},
       {{"x", "", 300, std::nullopt, "AA"}, {"AA", "", 1000}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TorrentSnapshot snapshot;
    const ListReading reading = readTorrentList(listBody(row.entries), snapshot, stillClock);
    EXPECT_EQ(reading.outcome, ListOutcome::Read);
    EXPECT_EQ(reading.count, row.entries.size());
    EXPECT_EQ(snapshot, test::snapshotOf(row.records));
  }
}

TEST(ReadTorrentList, TakesEntriesOfAnyLengthFromTwelveAndFractionalProgress) {
  TorrentSnapshot snapshot;
  const ListReading reading = readTorrentList(
      "{\"torrents\":[[0,0,\"twelve\",0,12.5,0,0,0,0,0,0,\"L\"],"
      "[0,0,\"longer\",0,-1,0,0,0,0,0,0,\"\",0,0,0,0,0,0,0,0,0,\"extra\"]]}",
      snapshot, stillClock);
  EXPECT_EQ(reading.outcome, ListOutcome::Read);
  EXPECT_EQ(snapshot, test::snapshotOf({{"twelve", "L", 12.5}, {"longer", "", -1}}));
}

// Element 24 of the longer entries is the completion time; entries too
// short to carry it, or with something else there, leave it unknown.
TEST(ReadTorrentList, ReadsTheCompletionTimeWhereTheEntryCarriesOne) {
  const std::string twentyFour = "[0,0,\"24\",0,1000,0,0,0,0,0,0,\"\",0,0,0,0,0,0,0,0,0,0,0,0]";
  const std::string numberAt24 =
      "[0,0,\"25\",0,1000,0,0,0,0,0,0,\"\",0,0,0,0,0,0,0,0,0,0,0,0,1700000000.5]";
  const std::string stringAt24 =
      "[0,0,\"text\",0,1000,0,0,0,0,0,0,\"\",0,0,0,0,0,0,0,0,0,0,0,0,\"1700000000\"]";
  struct Row {
    const char* what;
    std::string entry;
    std::string name;
    std::optional<double> completedAt;
  };
  const Row rows[] = {
      {"long form, complete", listEntry({"done", 1000, "", 1699990000, 1700000000}), "done",
       1700000000.0},
      {"long form, not complete", listEntry({"busy", 400, "", 1699990000}), "busy", 0.0},
      {"short form", listEntry({"short", 1000, ""}), "short", std::nullopt},
      {"24 elements", twentyFour, "24", std::nullopt},
      {"25 elements", numberAt24, "25", 1700000000.5},
      {"a string at 24", stringAt24, "text", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TorrentSnapshot snapshot;
    ASSERT_EQ(readTorrentList(listBody({row.entry}), snapshot, stillClock).outcome,
              ListOutcome::Read);
    ASSERT_EQ(snapshot.torrents().size(), 1u);
    EXPECT_EQ(snapshot.torrents()[0].name, row.name);
    EXPECT_EQ(snapshot.torrents()[0].completedAt, row.completedAt);
  }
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
    EXPECT_EQ(namesOf(snapshot), row.stored);
    EXPECT_EQ(snapshot.cut(), row.stored.size() < 5u);
  }
}

TEST(ReadTorrentList, BadEntryPastTheCutStillFailsTheList) {
  std::uint32_t now = 0;
  const Clock racing = [&now] { return now += listProcessingLimitMs + 1; };
  TorrentSnapshot snapshot = previousSnapshot();
  const std::string json = listBody({listEntry({"a", 1, ""}), listEntry({"b", 2, ""}), "[1]"});
  EXPECT_EQ(readTorrentList(json, snapshot, racing).outcome, ListOutcome::Malformed);
  EXPECT_EQ(snapshot, previousSnapshot());
}

// The text is released as soon as it is parsed, so that it is not held
// beside the document and the snapshot; a text that did not parse is kept
// for the caller's dump.
TEST(ReadTorrentList, ReleasesTheTextOnceItIsParsed) {
  struct Row {
    const char* what;
    std::string reply;
    ListOutcome outcome;
    bool released;
  };
  const Row rows[] = {
      {"a list", "HTTP/1.1 200 OK\r\n\r\n" + listBody({listEntry({"n", 5, ""})}),
       ListOutcome::Read, true},
      {"no torrents", "HTTP/1.1 200 OK\r\n\r\n{\"build\":1}", ListOutcome::Malformed, true},
      {"not parsed", "HTTP/1.1 200 OK\r\n\r\n{\"torrents\":[", ListOutcome::NotParsed, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string reply = row.reply;
    TorrentSnapshot snapshot;
    EXPECT_EQ(readTorrentList(jsonTextOf(reply), snapshot, stillClock, &reply).outcome,
              row.outcome);
    if (row.released) {
      EXPECT_TRUE(reply.empty());
      EXPECT_LT(reply.capacity(), row.reply.size()) << "its memory is given back";
    } else {
      EXPECT_EQ(reply, row.reply);
    }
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
