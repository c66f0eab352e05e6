// The streaming reader against the document reader: over the saved fuzz
// inputs and a table of texts that each meet one of the rules, fed whole,
// a byte at a time, cut into two chunks at every position and cut at
// random, the outcome, the consumed count and the tree built from the
// events must be the document reader's. Then what only the streaming
// reader promises: strings reported in place, its bounds, reset.

#include "json/json_event_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_reader.h"
#include "tests/support/json_event_tree.h"
#include "tests/support/json_nesting_texts.h"
#include "tests/support/json_stream_check.h"

namespace corvane {
namespace {

using test::EventTree;
using test::streamingDifference;

// Feeds `text` in every chunking the tests use and reports the first that
// differs, naming the chunking; a text longer than `allCutsUpTo` is cut in
// two at sampled positions only.
class ChunkingCheck {
 public:
  void check(const std::string& text, std::size_t allCutsUpTo = 2048) {
    SCOPED_TRACE(text.size() <= 300 ? text : text.substr(0, 300) + "... (" + std::to_string(text.size()) + " bytes)");
    if (!agrees(text, {}, "whole")) return;
    if (!agrees(text, {1}, "a byte at a time")) return;
    if (text.size() <= allCutsUpTo) {
      for (std::size_t cut = 1; cut < text.size(); ++cut) {
        if (!agrees(text, {cut, 0}, "cut at " + std::to_string(cut))) return;
      }
    } else {
      for (int i = 0; i < 200; ++i) {
        const std::size_t cut = 1 + random_() % (text.size() - 1);
        if (!agrees(text, {cut, 0}, "cut at " + std::to_string(cut))) return;
      }
    }
    for (const std::size_t longest : {3u, 17u, 300u, 70000u}) {
      std::vector<std::size_t> sizes;
      for (int i = 0; i < 32; ++i) sizes.push_back(1 + random_() % longest);
      if (!agrees(text, sizes, "random chunks up to " + std::to_string(longest))) return;
    }
  }

  bool agrees(const std::string& text, const std::vector<std::size_t>& sizes, const std::string& chunking) {
    const std::string found = streamingDifference(text, sizes, tree_, reader_);
    if (found.empty()) return true;
    ADD_FAILURE() << "fed " << chunking << ": " << found;
    return false;
  }

  std::mt19937& random() { return random_; }

 private:
  std::mt19937 random_{20270101};
  EventTree tree_;
  // One reader for every text, made new by reset each time.
  JsonEventReader reader_{tree_};
};

std::vector<std::string> savedJsonInputs() {
  namespace fs = std::filesystem;
  std::vector<std::string> inputs;
  for (const auto& entry : fs::directory_iterator(fs::path(CORVANE_FUZZ_CORPORA) / "json_reader")) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return inputs;
}

TEST(JsonEventReaderDifferential, AgreesOnEverySavedInputInEveryChunking) {
  const std::vector<std::string> inputs = savedJsonInputs();
  ASSERT_FALSE(inputs.empty());
  ChunkingCheck check;
  for (const std::string& input : inputs) {
    check.check(input);
    check.check("{\"v\":" + input + "}");
  }
}

// Texts that each meet a rule of the reader, at the top level or as a
// member's value.
std::vector<std::string> quirkyTexts() {
  std::vector<std::string> texts = {
      // The top level: an object, white space before it, nothing after it.
      "", " ", "{", "}", "{}", " \t\n\v\f\r{ \t\n\v\f\r}", "{}}", "{}xyz", "{\"a\":1}{\"b\":2}", "[1]", "\"a\"", "1",
      "x{}", "{\"a\"", "{\"a\":", "{\"a\":1", "{\"a\":1,", "{\"a\":1 ",
      // Objects: keys, colons, commas, repeats.
      "{\"a\"}", "{\"a\" 1}", "{\"a\":}", "{\"a\":1,}", "{,}", "{ , }", "{\"a\":1 \"b\":2}", "{1:2}", "{\"a\":1]",
      "{\"a\":1,\"a\":2}", "{\"a\":{\"x\":1},\"a\":2}", "{\"a\":2,\"a\":{\"x\":1}}", "{\"a\":1,\"a\":tru}",
      "{\"a\\u0062\":1,\"ab\":2,\"a\\u0062\":3}", "{\"\":1,\"\":\"\"}", "{\"a\":{}}", "{\"a\":{ }}",
      "{\"a\":{\"b\":{\"c\":{}}}}", "{\"a\":{\"b\"}}", "{\"a\":{\"b\":}}",
      // Arrays: empty, trailing comma, a failing element, retried as objects.
      "{\"a\":[]}", "{\"a\":[ ]}", "{\"a\":[1,]}", "{\"a\":[1, ]}", "{\"a\":[1,,]}", "{\"a\":[,]}", "{\"a\":[1 2]}",
      "{\"a\":[tru]}", "{\"a\":[1,x]}", "{\"a\":[[1,x]]}", "{\"a\":[1,]]}", "{\"a\":[1}]}", "{\"a\":[1",
      "{\"a\":[1,{\"b\":2}}", "{\"a\":[x{\"b\":1}}", "{\"a\":[ {\"b\":1}}", "{\"a\":[1 {\"b\":2}}",
      "{\"a\":[[1 {\"b\":2}]]}", "{\"a\":[[1 {\"b\":2]]}", "{\"a\":[1 {\"b\":[2 {\"c\":3}}}",
      "{\"a\":[[],[[]],[[],[]]]}", "{\"a\":[1,\"x\",true,false,null,[2],{\"b\":3}]}",
      // The forms in order, each from where the one before stopped.
      "{\"a\":-true}", "{\"a\":tfalse}", "{\"a\":-[1]}", "{\"a\":- [1]}", "{\"a\":n [1]}", "{\"a\":nu[1]}",
      "{\"a\":-{\"b\":1}}", "{\"a\":- {\"b\":1}}", "{\"a\":nu {\"b\":1}}", "{\"a\":t[1]}", "{\"a\":-t[1]}",
      "{\"a\":+.}", "{\"a\":-x}", "{\"a\":t}", "{\"a\":tru}", "{\"a\":fals}", "{\"a\":nul}", "{\"a\":truefalse}",
      "{\"a\":t r u e}", "{\"a\":-  true}", "{\"a\":1e}", "{\"a\":1e+}", "{\"a\":1e+ 1}", "{\"a\":.e1}",
      "{\"a\":tf}", "{\"a\":tfn}", "{\"a\":tfnull}", "{\"a\":t f n [1]}", "{\"a\":t f n {\"b\":1}}",
      "{\"a\":true}", "{\"a\":false}", "{\"a\":null}", "{\"a\":x}", "{\"a\":]}", "{\"a\":\"}", "{\"a\":tr",
      // Strings and their escapes.
      "{\"a\":\"\"}", "{\"a\":\"plain\"}", "{\"a\":\"\\\"\\/\\\\\\b\\f\\n\\r\\t\"}", "{\"a\":\"\\q\\x\\ \"}",
      "{\"a\":\"\\u0041\\u00e9\\u20AC\\uffff\\u0000\"}", "{\"a\":\"\\uD83D\\uDE00\\ud83d\\ude00\"}",
      "{\"a\":\"\\uD83D\"}", "{\"a\":\"\\uD83Dx\"}", "{\"a\":\"\\uD83D\\n\"}", "{\"a\":\"\\ud83d\\ud83d\\ude00\"}",
      "{\"a\":\"\\ude00\"}", "{\"a\":\"\\ud83d\\u0041\"}", "{\"a\":\"\\u12G4\"}", "{\"a\":\"\\u123\"}",
      "{\"a\":\"\\u\"}", "{\"a\":\"\\u12\\n\"}", "{\"a\":\"\\ud83d\\ude0\"}", "{\"a\":\"\\ud83d\\ude0x\"}",
      "{\"a\":\"\\ud83d\\u\"}", "{\"a\":\"\\ud83d\\\"}", "{\"a\":\"\\ud83d\\\\\"}", "{\"a\":\"\\ud83d\\ud83d\\u12x\"}",
      "{\"a\":\"\\\\u0041\"}", "{\"a\":\"\\U0041\"}", "{\"a\":\"\x01\x1f\x7f\x80\xff\"}", "{\"a\":\"caf\xc3\xa9\"}",
      "{\"a\":\"unterminated}", "{\"a\":\"ends in a backslash\\", "{\"a\":\"ends in \\u12", "{\"a\":\"\\ud83d",
      "{\"a\":\"\\ud83d\\", "{\"a\":\"\\ud83d\\u", "{\"a\":\"\\ud83d\\ude0", "{\"k\\\"ey\":\"v\\u0061lue\"}",
  };
  // Numbers of every form, before every kind of character that can end or
  // continue them, near the end of the text and far from it.
  const char* const numbers[] = {
      "0", "-0", "7", "-42", "+1", "01", "00", ".5", "-.5", "+.5", "5.", "1.e5", "1.5.3", "--1", "-+1", "1ee",
      "1e5e", "1e5", "1E5", "1e+5", "1e-5", "-1.5E-3", "1e400", "-1e400", "1e-400", "4.9e-324",
      "2.2250738585072014e-308", "1.7976931348623157e308", "1.7976931348623159e308", "0.1000000000000000055511151231257827",
      "9007199254740993", "123456789012345", "1234567890123456", "12345678901234567", "99999999999999999999",
      "123456789012345678901234567890", "00000000000000000001", "1e", "-", "+", ".", "+.", "-e1", "1e99999999999999",
      "1e-99999999999999", "0e0", "-0.0e-0",
  };
  const char* const after[] = {",", "]", " ", "}", ".5", "e2", "E-2", "x", "0", "-1", "/", "t", "[1]", "{}"};
  for (const char* number : numbers) {
    for (const char* next : after) {
      texts.push_back("{\"a\":[" + std::string(number) + next + "]}");
      texts.push_back("{\"a\":[" + std::string(number) + next + ",1,\"padding past sixteen bytes\"]}");
    }
    texts.push_back("{\"a\":" + std::string(number));
    texts.push_back("{\"a\":" + std::string(number) + "}");
  }
  // Integers of every length to past the exact ones.
  for (std::size_t digits = 1; digits <= 20; ++digits) {
    texts.push_back("{\"a\":[" + std::string("12345678901234567890").substr(0, digits) + "]}");
    texts.push_back("{\"a\":-" + std::string("98765432109876543210").substr(0, digits) + "}");
  }
  test::addNestingEdgeTexts(texts);
  return texts;
}

TEST(JsonEventReaderDifferential, AgreesOnTextsOfEveryRuleInEveryChunking) {
  ChunkingCheck check;
  for (const std::string& text : quirkyTexts()) check.check(text);
}

// Texts longer than a chunk: long strings plain, escaped and mixed, long
// lists, a number as long as the reader holds.
TEST(JsonEventReaderDifferential, AgreesOnLongTexts) {
  std::vector<std::string> texts;
  texts.push_back("{\"s\":\"" + std::string(200000, 'y') + "\\ud83d\\ude00\"}");
  std::string escaped = "{\"s\":\"";
  for (std::size_t i = 0; i < 30000; ++i) escaped += i % 7 == 0 ? "\\u00e9" : i % 11 == 0 ? "\\n" : i % 13 == 0 ? "\\ud83d\\ude00" : "x";
  texts.push_back(escaped + "\"}");
  std::string list = "{\"a\":[";
  std::mt19937 random(7);
  for (std::size_t i = 0; i < 20000; ++i) {
    list += std::to_string(random() % 100000000000ull) + ",\"" + std::string(random() % 40, 'n') + "\",";
    if (i % 50 == 0) list += "-1.5e-3,true,null,[\"\\\"x\\\"\"],";
  }
  texts.push_back(list + "]}");
  texts.push_back("{\"a\":0." + std::string(maxJsonNumberBytes - 3, '0') + "1}");
  texts.push_back("{\"a\":[0." + std::string(maxJsonNumberBytes - 3, '7') + "]}");
  ChunkingCheck check;
  for (const std::string& text : texts) check.check(text, 0);
}

// Each text of the table and of the saved inputs with a few bytes replaced,
// inserted or removed, in random chunks.
TEST(JsonEventReaderDifferential, AgreesOnMutatedTexts) {
  std::vector<std::string> texts = quirkyTexts();
  for (const std::string& input : savedJsonInputs()) texts.push_back(input);
  ChunkingCheck check;
  std::mt19937& random = check.random();
  const std::string alphabet = "{}[]:,\"\\ \t\n-+.eE0123456789tfnulrsaxuD";
  for (int round = 0; round < 5; ++round) {
    for (std::string text : texts) {
      if (text.empty() || text.size() > 4096) continue;
      for (int edits = 1 + static_cast<int>(random() % 3); edits > 0; --edits) {
        const std::size_t at = random() % text.size();
        switch (random() % 3) {
          case 0:
            text[at] = alphabet[random() % alphabet.size()];
            break;
          case 1:
            text.insert(at, 1, alphabet[random() % alphabet.size()]);
            break;
          default:
            text.erase(at, 1);
            break;
        }
        if (text.empty()) break;
      }
      std::vector<std::size_t> sizes;
      for (int i = 0; i < 16; ++i) sizes.push_back(1 + random() % 9);
      SCOPED_TRACE(text);
      check.agrees(text, sizes, "in random chunks");
    }
  }
}

// Records where the strings it is given lie.
class TextPlaces : public JsonEvents {
 public:
  void beginObject() override {}
  void beginArray() override {}
  void endContainer() override {}
  void abandonContainer() override {}
  void key(std::string_view text) override { places.push_back(text.data()); }
  void string(std::string_view text) override { places.push_back(text.data()); }
  void number(double) override {}
  void boolean(bool) override {}
  void null() override {}

  std::vector<const char*> places;
};

TEST(JsonEventReader, ReportsWholeUnescapedStringsInPlaceAndOthersFromItsBuffer) {
  TextPlaces places;
  JsonEventReader reader(places);
  const std::string first = "{\"key\":[\"plain\",\"esc\\naped\",\"cut";
  const std::string second = " here\",\"after\"]}";
  reader.feed(first);
  reader.feed(second);
  ASSERT_EQ(reader.state(), JsonEventReader::State::Read);
  ASSERT_EQ(places.places.size(), 5u);
  const auto inChunk = [](const char* place, const std::string& chunk) {
    return place >= chunk.data() && place < chunk.data() + chunk.size();
  };
  EXPECT_EQ(places.places[0], first.data() + 2);
  EXPECT_EQ(places.places[1], first.data() + 9);
  EXPECT_FALSE(inChunk(places.places[2], first));
  EXPECT_FALSE(inChunk(places.places[3], first) || inChunk(places.places[3], second));
  EXPECT_EQ(places.places[4], second.data() + 8);
}

// A document fed in `chunks`, then finished: its state, consumed count and
// the events' trace.
struct Fed {
  JsonEventReader::State state;
  std::size_t consumed;
  std::string trace;
};

Fed feedInChunks(const std::vector<std::string>& chunks, std::size_t maxTextBytes = maxJsonTextBytes) {
  EventTree tree;
  JsonEventReader reader(tree, maxTextBytes);
  for (const std::string& chunk : chunks) reader.feed(chunk);
  reader.finish();
  EXPECT_EQ(tree.openContainers(), 0u);
  EXPECT_EQ(tree.violation(), "");
  return {reader.state(), reader.consumed(), tree.trace()};
}

TEST(JsonEventReader, FailsTheDocumentAtTheFirstStringPastTheConsumersBound) {
  struct Row {
    std::vector<std::string> chunks;
    JsonEventReader::State state;
    std::size_t consumed;
    const char* trace;
  };
  const std::string fits = "{\"a\":[\"1234567\\n\"]}";
  const std::vector<Row> rows = {
      {{"{\"a\":[\"12345678\"]}"}, JsonEventReader::State::Read, 18, "okasee"},
      {{fits}, JsonEventReader::State::Read, fits.size(), "okasee"},
      {{"{\"a\":[\"123456789\"]}"}, JsonEventReader::State::Failed, 7, "okaxx"},
      {{"{\"a\":[\"1234", "56789\"]}"}, JsonEventReader::State::Failed, 7, "okaxx"},
      {{"{\"a\":[\"12345678\\n\"]}"}, JsonEventReader::State::Failed, 7, "okaxx"},
      {{"{\"a\":[\"1234567\\u00e9\"]}"}, JsonEventReader::State::Failed, 7, "okaxx"},
      {{"{\"a\":[\"1234567\\u", "00e9\"]}"}, JsonEventReader::State::Failed, 7, "okaxx"},
      {{"{\"123456789\":1}"}, JsonEventReader::State::Failed, 2, "ox"},
      {{"{\"a\":\"1234567", "89"}, JsonEventReader::State::Failed, 6, "okx"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.chunks.front());
    const Fed fed = feedInChunks(row.chunks, 8);
    EXPECT_EQ(fed.state, row.state);
    EXPECT_EQ(fed.consumed, row.consumed);
    EXPECT_EQ(fed.trace, row.trace);
  }
}

TEST(JsonEventReader, FailsTheDocumentAtANumberLongerThanItsBound) {
  const std::string longest = "1" + std::string(maxJsonNumberBytes - 1, '0');
  const std::string tooLong = longest + "0";
  const std::string text = "{\"a\":[" + tooLong + "]}";
  for (const std::size_t chunk : {text.size(), std::size_t{1}, std::size_t{1000}}) {
    SCOPED_TRACE(chunk);
    std::vector<std::string> chunks;
    for (std::size_t at = 0; at < text.size(); at += chunk) chunks.push_back(text.substr(at, chunk));
    const Fed fed = feedInChunks(chunks);
    EXPECT_EQ(fed.state, JsonEventReader::State::Failed);
    EXPECT_EQ(fed.consumed, 6u);
    EXPECT_EQ(fed.trace, "okaxx");
  }
  EXPECT_EQ(feedInChunks({"{\"a\":[" + longest, "]}"}).state, JsonEventReader::State::Read);
}

TEST(JsonEventReader, TakesNothingAfterTheDocumentIsDecided) {
  EventTree tree;
  JsonEventReader reader(tree);
  EXPECT_EQ(reader.feed("{\"a\":"), 5u);
  EXPECT_EQ(reader.feed("1}{\"b\":2}"), 2u);
  EXPECT_EQ(reader.state(), JsonEventReader::State::Read);
  EXPECT_EQ(reader.feed("more"), 0u);
  reader.finish();
  EXPECT_EQ(reader.state(), JsonEventReader::State::Read);
  EXPECT_EQ(reader.consumed(), 7u);
  EXPECT_EQ(tree.trace(), "okne");

  reader.reset();
  tree.clear();
  EXPECT_EQ(reader.feed(" {\"a\":x}"), 6u);
  EXPECT_EQ(reader.state(), JsonEventReader::State::Failed);
  EXPECT_EQ(reader.feed("}"), 0u);
  EXPECT_EQ(reader.consumed(), 6u);
  EXPECT_EQ(tree.trace(), "okx");
}

TEST(JsonEventReader, ResetForgetsADocumentCutAnywhere) {
  const std::string text = "{\"a\":[\"x\\ud83d\\ude00y\",-12.5e1,true,{\"b\":null}]}";
  EventTree tree;
  JsonEventReader reader(tree);
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    SCOPED_TRACE(cut);
    // What a cut document left behind must not reach the next one.
    reader.feed(std::string_view(text).substr(0, cut));
    EXPECT_EQ(test::streamingDifference(text, {cut, 0}, tree, reader), "");
    EXPECT_EQ(tree.trace(), "okasnbokzeee");
  }
}

}  // namespace
}  // namespace corvane
