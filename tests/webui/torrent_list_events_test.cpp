#include "webui/torrent_list_events.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "json/json_event_reader.h"
#include "tests/support/torrent_info_compare.h"
#include "webui/qbittorrent_api.h"
#include "webui/transmission_api.h"

namespace corvane {
namespace {

struct Reading {
  ListReading reading;
  TorrentSnapshot snapshot;
};

// Feeds `text` to `events` through the streaming reader, one byte at a
// time, as the least kind chunking; true when the document stands.
bool feedBytewise(const std::string& text, TorrentListEvents& events) {
  JsonEventReader reader(events);
  for (const char c : text) reader.feed(std::string_view(&c, 1));
  if (reader.state() == JsonEventReader::State::Reading) reader.finish();
  return reader.state() == JsonEventReader::State::Read;
}

// The list of `body` as `api` reads it, the clock standing still.
Reading readWith(const TorrentApi& api, const std::string& body) {
  const Clock clock = [] { return 0u; };
  TorrentListEvents events(api.listShape(), clock);
  Reading result;
  result.snapshot = test::snapshotOf({{"Old", "kept", 500}});
  const std::string text =
      std::string(api.listPrefix()) + body + std::string(api.listSuffix());
  result.reading = feedBytewise(text, events) ? events.finish(result.snapshot)
                                              : ListReading{ListOutcome::NotParsed, 0};
  return result;
}

TEST(PerMilleOfFraction, FloorsAndKeeps1000ForComplete) {
  struct Row {
    double progress;
    double perMille;
  };
  const Row rows[] = {{0, 0},         {0.0015, 1},     {0.4999, 499}, {0.5, 500},
                      {0.999, 999},   {0.99999, 999},  {0.9999999999999999, 999},
                      {1, 1000},      {1.5, 1000},     {-0.1, 0},     {std::nan(""), 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.progress);
    EXPECT_EQ(perMilleOfFraction(row.progress), row.perMille);
  }
}

TEST(TorrentListEvents, ReadsQbittorrentEntries) {
  const QbittorrentApi api;
  struct Row {
    const char* what;
    std::string body;
    std::vector<TorrentInfo> records;
  };
  const Row rows[] = {
      {"every member",
       R"([{"hash":"aa","name":"Film","progress":1,"completion_on":1700000000,"category":"Films",)"
       R"("state":"stalledUP","tags":"a,b","added_on":1,"amount_left":0}])",
       {{"Film", "Films", 1000, 1700000000.0, "aa"}}},
      {"unfinished, completion 0 or less",
       R"([{"hash":"aa","name":"A","progress":0.25,"completion_on":-28800,"category":""},)"
       R"({"hash":"bb","name":"B","progress":0.75,"completion_on":0,"category":""}])",
       {{"A", "", 250, 0.0, "aa"}, {"B", "", 750, 0.0, "bb"}}},
      {"missing members: known by name, no label, no completion time",
       R"([{"name":"Bare","progress":0.5}])",
       {{"Bare", "", 500, std::nullopt, ""}}},
      {"members of another kind count as missing",
       R"([{"hash":5,"name":"Odd","progress":0.5,"completion_on":"soon","category":null}])",
       {{"Odd", "", 500, std::nullopt, ""}}},
      {"escapes and raw UTF-8",
       "[{\"hash\":\"cc\",\"name\":\"Bj\\u00f6rk \\u2013 \\\"Live\\\"\",\"progress\":1,"
       "\"category\":\"M\xc3\xbasica\"},{\"hash\":\"dd\",\"name\":\"\xe6\x97\xa5\xe6\x9c\xac\","
       "\"progress\":0}]",
       {{"Bj\xc3\xb6rk \xe2\x80\x93 \"Live\"", "M\xc3\xbasica", 1000, std::nullopt, "cc"},
        {"\xe6\x97\xa5\xe6\x9c\xac", "", 0, std::nullopt, "dd"}}},
      {"nested values of unknown members",
       R"([{"trackers":[{"name":"x","progress":2}],"name":"N","progress":0.1,"hash":"ee"}])",
       {{"N", "", 100, std::nullopt, "ee"}}},
      {"empty list", "[]", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Reading result = readWith(api, row.body);
    EXPECT_EQ(result.reading.outcome, ListOutcome::Read);
    EXPECT_EQ(result.reading.count, row.records.size());
    EXPECT_EQ(result.snapshot, test::snapshotOf(row.records));
  }
}

TEST(TorrentListEvents, ReadsTransmissionEntriesAndTheirFirstLabel) {
  const TransmissionApi api;
  const auto list = [](const std::string& torrents, const std::string& result = "success") {
    return R"({"arguments":{"torrents":[)" + torrents + R"(]},"result":")" + result + "\"}";
  };
  struct Row {
    const char* what;
    std::string body;
    std::vector<TorrentInfo> records;
  };
  const Row rows[] = {
      {"labels: the first is the label",
       list(R"({"hashString":"aa","name":"A","percentDone":1,"doneDate":1700000000,"labels":["Films","HD"]})"),
       {{"A", "Films", 1000, 1700000000.0, "aa"}}},
      {"no labels, or none at all (before 3.00)",
       list(R"({"hashString":"aa","name":"A","percentDone":0.5,"doneDate":0,"labels":[]},)"
            R"({"hashString":"bb","name":"B","percentDone":0.5,"doneDate":0})"),
       {{"A", "", 500, 0.0, "aa"}, {"B", "", 500, 0.0, "bb"}}},
      {"a first label that is no string",
       list(R"({"hashString":"aa","name":"A","percentDone":0.5,"labels":[7,"late"]})"),
       {{"A", "", 500, std::nullopt, "aa"}}},
      {"escaped names",
       list(R"({"hashString":"aa","name":"\u00eb\u2013\u65e5","percentDone":0.001})"),
       {{"A\xc3\xab\xe2\x80\x93\xe6\x97\xa5" + 1, "", 1, std::nullopt, "aa"}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Reading result = readWith(api, row.body);
    EXPECT_EQ(result.reading.outcome, ListOutcome::Read);
    EXPECT_EQ(result.snapshot, test::snapshotOf(row.records));
  }
}

// A list that is not what the API sends leaves the last good snapshot.
TEST(TorrentListEvents, RefusesListsNotOfTheApisShape) {
  const QbittorrentApi qbittorrent;
  const TransmissionApi transmission;
  struct Row {
    const TorrentApi* api;
    std::string body;
    ListOutcome outcome;
  };
  const Row rows[] = {
      {&qbittorrent, "Forbidden", ListOutcome::NotParsed},
      // The array does not close: the reader drops the member it stood in.
      {&qbittorrent, R"([{"name":"A","progress":0.5})", ListOutcome::Malformed},
      {&qbittorrent, R"({"name":"A"})", ListOutcome::Malformed},
      {&qbittorrent, R"([{"name":"A"}])", ListOutcome::Malformed},
      {&qbittorrent, R"([{"progress":0.5}])", ListOutcome::Malformed},
      {&qbittorrent, R"([{"name":"A","progress":0.5},3])", ListOutcome::Malformed},
      {&qbittorrent, R"([["A",0.5]])", ListOutcome::Malformed},
      {&transmission, R"({"arguments":{"torrents":[]},"result":"no such method"})",
       ListOutcome::Malformed},
      {&transmission, R"({"arguments":{"torrents":[]}})", ListOutcome::Malformed},
      {&transmission, R"({"torrents":[],"result":"success"})", ListOutcome::Malformed},
      {&transmission, R"({"arguments":{"torrents":[{"name":"A"}]},"result":"success"})",
       ListOutcome::Malformed},
      {&transmission, R"({"arguments":{"torrents":[)", ListOutcome::NotParsed},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.body);
    const Reading result = readWith(*row.api, row.body);
    EXPECT_EQ(result.reading.outcome, row.outcome);
    EXPECT_EQ(result.snapshot, test::snapshotOf({{"Old", "kept", 500}}));
  }
}

// Abandoned containers are void: what was reported inside them never
// counts. Fed by hand, as the streaming reader reports a failed array
// that is tried again as an object.
TEST(TorrentListEvents, ForgetsWhatAnAbandonedContainerReported) {
  const QbittorrentApi api;
  const Clock clock = [] { return 0u; };
  TorrentListEvents events(api.listShape(), clock);
  events.beginObject();
  events.key("torrents");
  events.beginArray();
  events.beginObject();  // an entry that fails part-way
  events.key("name");
  events.string("Lost");
  events.key("progress");
  events.number(0.5);
  events.abandonContainer();
  events.beginObject();  // the one that stands in its slot
  events.key("name");
  events.string("Kept");
  events.key("progress");
  events.number(1);
  events.endContainer();
  events.endContainer();
  events.endContainer();
  TorrentSnapshot snapshot;
  const ListReading reading = events.finish(snapshot);
  EXPECT_EQ(reading.outcome, ListOutcome::Read);
  EXPECT_EQ(reading.count, 1u);
  EXPECT_EQ(snapshot, test::snapshotOf({{"Kept", "", 1000, std::nullopt, ""}}));
}

TEST(TorrentListEvents, StopsStoringOncePastTheProcessingLimit) {
  const QbittorrentApi api;
  std::uint32_t now = 0;
  // Each reading of the clock moves it on by a third of the limit.
  const Clock clock = [&now] { return now += listProcessingLimitMs / 3; };
  TorrentListEvents events(api.listShape(), clock);
  std::string body = "{\"torrents\":[";
  for (int i = 0; i < 6; ++i) {
    body += (i ? "," : "") + std::string("{\"name\":\"T") + std::to_string(i) + "\",\"progress\":0}";
  }
  body += "]}";
  ASSERT_TRUE(feedBytewise(body, events));
  TorrentSnapshot snapshot;
  const ListReading reading = events.finish(snapshot);
  EXPECT_EQ(reading.outcome, ListOutcome::Read);
  EXPECT_EQ(reading.count, 6u);
  EXPECT_TRUE(snapshot.cut());
  // Read after the fourth entry, the clock is first past the limit.
  EXPECT_EQ(snapshot.torrents().size(), 4u);
}

}  // namespace
}  // namespace corvane
