#include "webui/list_reply_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "tests/support/list_reading_paths.h"
#include "tests/support/loopback_webui.h"

namespace corvane {
namespace {

using test::chunkedReply;
using test::differenceOf;
using test::httpReply;
using test::listBody;
using test::listEntry;
using test::readAsItArrives;
using test::readHeldWhole;

const Clock stillClock = [] { return std::uint32_t{0}; };

// The chunkings every reply is read in besides whole: a byte at a time,
// and random pieces from one seed per reply.
std::vector<std::vector<std::size_t>> chunkingsFor(std::size_t size, std::uint32_t seed) {
  std::vector<std::vector<std::size_t>> chunkings = {{}, {1}, {7, 1, 64}};
  std::mt19937 random(seed);
  for (int n = 0; n < 3; ++n) {
    std::vector<std::size_t> pieces;
    for (std::size_t at = 0; at < size;) {
      const std::size_t piece = 1 + random() % (n == 0 ? 4 : 300);
      pieces.push_back(piece);
      at += piece;
    }
    chunkings.push_back(pieces);
  }
  return chunkings;
}

void expectAgreement(const std::string& wire, const Clock& clock, std::uint32_t seed) {
  const test::ListResult held = readHeldWhole(wire, clock);
  for (const std::vector<std::size_t>& pieces : chunkingsFor(wire.size(), seed)) {
    SCOPED_TRACE(testing::Message() << "pieces " << (pieces.empty() ? 0 : pieces[0]) << ", "
                                    << pieces.size() << " sizes");
    EXPECT_EQ(differenceOf(held, readAsItArrives(wire, clock, pieces)), "");
  }
}

std::string read(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ListReplyReader, AgreesWithTheReplyHeldWholeOnTheFuzzCorpus) {
  std::size_t files = 0;
  for (const auto& file : std::filesystem::directory_iterator(CORVANE_FUZZ_CORPORA "/webui_reply")) {
    SCOPED_TRACE(file.path().filename().string());
    const std::string input = read(file.path());
    // As the fuzz target splits it: the list reply follows the first zero byte.
    const std::size_t zero = input.find('\0');
    const std::string list = zero == std::string::npos ? input : input.substr(zero + 1);
    expectAgreement(list, stillClock, static_cast<std::uint32_t>(files));
    ++files;
  }
  EXPECT_GT(files, 0u) << "the corpus is where the build says";
}

// Entries of both forms, and texts that stress the reading: escapes that
// resolve, raw UTF-8, keys and hashes that repeat, containers that fail
// and are retried, entries of other shapes.
TEST(ListReplyReader, AgreesWithTheReplyHeldWholeOnGeneratedLists) {
  const std::string shortForm = listEntry({"short \\\"quoted\\\" \\u00e9", 400, "Linux ISOs"});
  const std::string longForm = listEntry({"Caf\xc3\xa9 \\ud83d\\ude00", 1000, "S\xc3\xa9ries", 1699990000, 1700000000});
  const std::string same = listEntry({"same", 1000, "", std::nullopt, std::nullopt, "AA"});
  const std::string sameLater = listEntry({"same again", 300, "x", std::nullopt, std::nullopt, "AA"});
  const std::string noHash = "[0,201,\"no hash\",0,5,0,0,0,0,0,0,\"\"]";
  const std::string emptyHash = "[\"\",201,\"empty hash\",0,5,0,0,0,0,0,0,\"\"]";
  const std::string textAt24 = "[0,0,\"text at 24\",0,1000,0,0,0,0,0,0,\"\",0,0,0,0,0,0,0,0,0,0,0,0,\"1700000000\"]";
  const std::string nested = "[[\"h\"],{\"k\":[1]},\"nested\",[],7,{},[],[],[],[],[],\"lbl\",[[[]]]]";
  struct Row {
    const char* what;
    std::string body;
  };
  const std::vector<Row> rows = {
      {"both forms", listBody({shortForm, longForm, noHash, emptyHash, textAt24})},
      {"containers inside entries", listBody({nested, shortForm})},
      {"one hash twice", listBody({same, longForm, sameLater})},
      {"empty list", listBody({})},
      {"many", [] {
         std::vector<std::string> entries;
         for (int i = 0; i < 300; ++i) entries.push_back(listEntry({"t" + std::to_string(i % 250), i % 1001, "L" + std::to_string(i % 7), i % 2 ? std::optional<std::int64_t>(1690000000 + i) : std::nullopt}));
         return listBody(entries);
       }()},
      {"torrents twice, the later stands", "{\"torrents\":[" + shortForm + "],\"x\":1,\"torrents\":[" + longForm + "]}"},
      {"torrents twice, the later a text", "{\"torrents\":[" + shortForm + "],\"torrents\":\"[]\"}"},
      {"torrents twice, the later dropped", "{\"torrents\":[" + shortForm + "],\"torrents\":-}"},
      {"torrents twice, the later malformed", "{\"torrents\":[" + shortForm + "],\"torrents\":[[1]]}"},
      {"torrents malformed, then good", "{\"torrents\":[[1]],\"torrents\":[" + shortForm + "]}"},
      {"torrents a failed array retried as an object", "{\"torrents\":[" + shortForm + " {\"a\":1}}"},
      {"torrents twice, the later failed and retried", "{\"torrents\":[" + shortForm + "],\"torrents\":[" + longForm + " {\"a\":[" + shortForm + "]}}"},
      {"an entry failed and retried", "{\"torrents\":[" + shortForm + ",[0,0,\"n\" {\"k\":1}]]}"},
      {"an entry failed, its retry too", "{\"torrents\":[" + shortForm + ",[0,0,\"n\" }]}"},
      {"an entry failed in the middle", "{\"torrents\":[" + shortForm + ",[0,0,\"n\",0,5,0,0,0,0,0,0,\"lbl\" x]]}"},
      {"torrents deeper down", "{\"x\":{\"torrents\":\"no\"},\"torrents\":[" + shortForm + "],\"y\":[{\"torrents\":1}]}"},
      {"entry not an array", listBody({shortForm, "\"entry\""})},
      {"eleven elements", listBody({"[0,0,\"n\",0,1000,0,0,0,0,0,0]"})},
      {"name a number", listBody({"[0,0,7,0,1000,0,0,0,0,0,0,\"\"]"})},
      {"label null", listBody({"[0,0,\"n\",0,1000,0,0,0,0,0,0,null]"})},
      {"no torrents", "{\"build\":1}"},
      {"torrents an object", "{\"torrents\":{\"a\":[]}}"},
      {"not JSON", "<html>{not json}</html>"},
      {"cut short", "{\"torrents\":[" + shortForm + ",[\"h\",201,\"n\""},
      {"long and cut short", "{\"torrents\":[" + std::string(3000, ' ') + shortForm + "," + longForm},
      {"long text cut in a character", "{\"x\":\"" + std::string(995, 'a') + "\xe6\x9d\xb1\xe4\xba\xac\"" + std::string(20, ' ')},
      {"text after the object", listBody({shortForm}) + " trailing {x} and }"},
      {"no brace at all", "nothing here"},
      {"a zero byte inside", "{\"torrents\":[[0,0,\"a\\u0000b\",0,5,0,0,0,0,0,0,\"\"]], \"z\":\"\0\"}"},
  };
  std::uint32_t seed = 1;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    expectAgreement(httpReply("200 OK", {"Content-Type: text/plain"}, row.body), stillClock, seed++);
    expectAgreement(chunkedReply("200 OK", {}, row.body, 37, true), stillClock, seed++);
  }
  // A brace in the head starts the JSON text there; no framing at all runs
  // to the close; a refused login is told by the status.
  expectAgreement(httpReply("200 OK", {"X-Odd: {a}"}, listBody({shortForm})), stillClock, seed++);
  expectAgreement("not HTTP 401\r\n\r\n" + listBody({shortForm}), stillClock, seed++);
  expectAgreement(httpReply("401 Unauthorized", {}, "{\"error\":1}"), stillClock, seed++);
  expectAgreement(httpReply("100 Continue", {}, "") + httpReply("403 Forbidden", {}, "{}"), stillClock, seed++);
}

// The clock is read at the start of the list and after each stored entry,
// in the same places on both paths, so a clock that moves at every reading
// cuts both after the same entry.
TEST(ListReplyReader, CutsAtTheSameEntryAsTheReplyHeldWhole) {
  std::vector<std::string> entries;
  for (int i = 0; i < 12; ++i) entries.push_back(listEntry({"t" + std::to_string(i), 10 * i, ""}));
  const std::string wire = httpReply("200 OK", {}, listBody(entries));
  for (const std::uint32_t step : {0u, 900u, 3000u, 10001u}) {
    SCOPED_TRACE(step);
    std::uint32_t heldNow = 0;
    const test::ListResult held = readHeldWhole(wire, [&] { return heldNow += step; });
    for (const std::vector<std::size_t>& pieces : chunkingsFor(wire.size(), step)) {
      std::uint32_t now = 0;
      EXPECT_EQ(differenceOf(held, readAsItArrives(wire, [&] { return now += step; }, pieces)), "");
    }
    // Cut when the limit passes before the last entry.
    EXPECT_EQ(held.snapshot.cut(), step * 11 > listProcessingLimitMs);
  }
}

// A reply the connection cut anywhere reads as the same bytes held whole.
TEST(ListReplyReader, AgreesOnEveryCutOfASmallReply) {
  const std::string body =
      listBody({listEntry({"a\\u00e9", 1000, "L", 1, 2}), "[0,0,\"b\",0,5,0,0,0,0,0,0,\"\"]"});
  for (const std::string& wire : {httpReply("200 OK", {}, body), chunkedReply("200 OK", {}, body, 16, true)}) {
    for (std::size_t cut = 0; cut <= wire.size(); ++cut) {
      SCOPED_TRACE(cut);
      const std::string prefix = wire.substr(0, cut);
      const test::ListResult held = readHeldWhole(prefix, stillClock);
      EXPECT_EQ(differenceOf(held, readAsItArrives(prefix, stillClock, {1})), "");
      EXPECT_EQ(differenceOf(held, readAsItArrives(prefix, stillClock, {3, 11})), "");
    }
  }
}

}  // namespace
}  // namespace corvane
