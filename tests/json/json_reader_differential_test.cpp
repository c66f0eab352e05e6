// The reader against the reference reader (tests/support/json_reference), which
// gave every value an allocation of its own: over every saved fuzz input and
// over generated documents, both must accept the same texts, stop at the
// same byte and build the same tree (kinds, numbers bit for bit, texts byte
// for byte, keys).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_reader.h"
#include "json/json_value.h"
#include "tests/support/json_nesting_texts.h"
#include "tests/support/json_reference/json_cursor.h"
#include "tests/support/json_reference/json_value.h"
#include "tests/support/json_tree_difference.h"

namespace corvane {
namespace {

using test::difference;

enum class Verdict { Accepted, Rejected, Differs };

// Both readers over `text`: what both did, or that they differ, which is
// reported as a test failure naming the text.
Verdict compare(std::string_view text) {
  reference::JsonCursor cursor(text);
  reference::JsonObject expected;
  const bool expectedRead = expected.parse(cursor);

  JsonObject actual;
  std::size_t stop = 0;
  const bool read = readJsonDocument(text, actual, stop);

  std::string found;
  if (read != expectedRead) {
    found = read ? "accepted, the reference rejects" : "rejected, the reference accepts";
  } else if (stop != cursor.position()) {
    found = "stops at " + std::to_string(stop) + ", the reference at " + std::to_string(cursor.position());
  } else if (read) {
    found = difference(actual, expected, "");
  } else if (actual.size() != 0) {
    found = "a failed document is not empty";
  }
  if (found.empty()) return read ? Verdict::Accepted : Verdict::Rejected;
  ADD_FAILURE() << found << "\ntext (" << text.size() << " bytes): "
                << (text.size() <= 2000 ? std::string(text) : std::string(text.substr(0, 2000)) + "...");
  return Verdict::Differs;
}

bool agree(std::string_view text) { return compare(text) != Verdict::Differs; }

std::vector<std::string> fuzzInputs() {
  namespace fs = std::filesystem;
  std::vector<std::string> inputs;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(CORVANE_FUZZ_CORPORA))) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return inputs;
}

TEST(JsonReaderDifferential, AgreesOnEverySavedFuzzInputWholeAndCutShort) {
  const std::vector<std::string> inputs = fuzzInputs();
  ASSERT_GT(inputs.size(), 30u);
  for (const std::string& input : inputs) {
    if (!agree(input)) continue;
    // From the first brace on, as the WebUI client hands an answer over,
    // and cut short at every byte.
    const std::string_view text(input);
    const std::size_t brace = text.find('{');
    if (brace != std::string_view::npos && brace > 0) agree(text.substr(brace));
    if (text.size() <= 8192) {
      for (std::size_t cut = 0; cut < text.size(); ++cut) {
        if (!agree(text.substr(0, cut))) break;
      }
    }
  }
}

// Random documents in every spelling the reader has to know, valid and not.
class DocumentGenerator {
 public:
  explicit DocumentGenerator(std::uint32_t seed) : random_(seed) {}

  std::string document() {
    std::string text;
    space(text);
    object(text, 1);
    space(text);
    return text;
  }

  // `text` with a few bytes replaced, inserted, removed or the end cut off.
  std::string mutated(std::string text) {
    const char* const alphabet = "{}[]:,\"\\ \t\n-+.eE0123456789tfnulrsaxu";
    const int edits = 1 + pick(3);
    for (int i = 0; i < edits && !text.empty(); ++i) {
      const std::size_t at = pick(text.size());
      switch (pick(4)) {
        case 0:
          text[at] = alphabet[pick(std::strlen(alphabet))];
          break;
        case 1:
          text.insert(at, 1, alphabet[pick(std::strlen(alphabet))]);
          break;
        case 2:
          text.erase(at, 1 + pick(3));
          break;
        default:
          text.resize(at);
          break;
      }
    }
    return text;
  }

  std::size_t pick(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random_() % n); }
  int pick(int n) { return static_cast<int>(pick(static_cast<std::size_t>(n))); }

 private:
  void space(std::string& text) {
    if (pick(3) != 0) return;
    const char* const spaces = " \t\n\v\f\r";
    for (int i = pick(3); i >= 0; --i) text += spaces[pick(6)];
  }

  void value(std::string& text, int depth) {
    space(text);
    const int form = depth > 6 ? pick(6) : pick(9);
    switch (form) {
      case 0:
      case 1:
        number(text);
        break;
      case 2:
      case 3:
        string(text);
        break;
      case 4: {
        const char* const literals[] = {"true", "false", "null", "tru", "nul", "tfalse", "-true", "x"};
        text += literals[pick(pick(4) == 0 ? 8 : 3)];
        break;
      }
      case 5:
        text += pick(2) ? "[]" : "{}";
        break;
      case 6:
      case 7:
        array(text, depth + 1);
        break;
      default:
        object(text, depth + 1);
        break;
    }
    space(text);
  }

  void array(std::string& text, int depth) {
    text += '[';
    const int count = pick(pick(8) == 0 ? 40 : 6);
    for (int i = 0; i < count; ++i) {
      if (i > 0) text += ',';
      value(text, depth);
    }
    if (count > 0 && pick(6) == 0) text += ',';
    space(text);
    text += ']';
  }

  void object(std::string& text, int depth) {
    text += '{';
    const int count = pick(pick(8) == 0 ? 40 : 6);
    for (int i = 0; i < count; ++i) {
      if (i > 0) text += ',';
      space(text);
      key(text);
      space(text);
      text += ':';
      value(text, depth);
    }
    space(text);
    text += '}';
  }

  void key(std::string& text) {
    // Few distinct keys, so that repeats, prefixes and case variants meet.
    const char* const keys[] = {"a", "b", "A", "ab", "", "a\\u0062", "caf\\u00e9", "caf\xc3\xa9", "torrents"};
    if (pick(4) == 0) {
      string(text);
    } else {
      text += '"';
      text += keys[pick(9)];
      text += '"';
    }
  }

  void number(std::string& text) {
    const char* const spellings[] = {
        "0",     "-0",      "7",       "-42",        "1234567890",          "123456789012345",
        "1234567890123456", "12345678901234567890", "0.5", "-2.25", "3.14159", ".5", "+1", "01", "1e5",
        "-1.5E-3", "1e400", "-1e400", "1e-400",    "4.9e-324",   "1.7976931348623157e308", "1e", "1.5.3",
        "-",     "+.",      "0.1000000000000000055511151231257827", "9007199254740993",
    };
    if (pick(3) == 0) {
      text += spellings[pick(sizeof spellings / sizeof spellings[0])];
    } else {
      text += std::to_string(static_cast<long long>(random_()) - (1ll << 31));
    }
  }

  void string(std::string& text) {
    const char* const pieces[] = {
        "plain", "Caf\xc3\xa9", "\xe6\x9d\xb1", "\xff", " ", "\t", "\x01", "\\\"", "\\\\", "\\/", "\\b",
        "\\f", "\\n", "\\r", "\\t", "\\q", "\\u0041", "\\u00e9", "\\u20AC", "\\uffff", "\\u0000",
        "\\ud83d\\ude00", "\\uD83D\\uDE00", "\\ud83d", "\\ude00", "\\ud83d\\u0041", "\\ud83d\\ud83d\\ude00",
        "\\u12G4", "\\u123", "\\u", "\\u12\\n", "\\ud83d\\ude0", "0123456789abcdefghijklmnopqrstuvwxyz",
    };
    text += '"';
    const int count = pick(pick(10) == 0 ? 60 : 6);
    for (int i = 0; i < count; ++i) text += pieces[pick(sizeof pieces / sizeof pieces[0])];
    text += '"';
  }

  std::mt19937 random_;
};

TEST(JsonReaderDifferential, AgreesOnGeneratedDocumentsAndTheirMutations) {
  DocumentGenerator generator(20261222);
  int verdicts[3] = {};
  for (int n = 0; n < 20000 && verdicts[static_cast<int>(Verdict::Differs)] < 5; ++n) {
    const std::string text = generator.document();
    ++verdicts[static_cast<int>(compare(text))];
    for (int m = 0; m < 3; ++m) ++verdicts[static_cast<int>(compare(generator.mutated(text)))];
  }
  // Both outcomes must be common for the comparison to mean anything.
  EXPECT_GT(verdicts[static_cast<int>(Verdict::Accepted)], 20000);
  EXPECT_GT(verdicts[static_cast<int>(Verdict::Rejected)], 20000);
}

TEST(JsonReaderDifferential, AgreesOnEdgeCases) {
  std::vector<std::string> texts = {"", " ", "{", "}", "{}", "{ }", "[]", "\"a\"", "{\"a\"", "{\"a\":", "{\"a\":1"};
  test::addNestingEdgeTexts(texts);
  // Numbers of every length up to past the exact ones, before every kind of
  // character that can end or continue them, near the end of the text and
  // far from it.
  for (std::size_t digits = 1; digits <= 20; ++digits) {
    for (const char* digitRun : {"12345678901234567890", "99999999999999999999", "10000000000000000000",
                                 "00000000000000000001"}) {
      for (const char* after : {",", "]", " ", ".5", "e2", "E-2", "x", "0", "-1", "/"}) {
        const std::string number = std::string(digitRun, digits) + after;
        texts.push_back("{\"a\":[" + number + "]}");
        texts.push_back("{\"a\":[-" + number + ",1,\"padding past sixteen bytes\"]}");
        texts.push_back("{\"a\":" + number);
      }
    }
  }
  // Long arrays, many members in any order with repeats, long texts with
  // escapes: each outgrows the arena's first block at another point.
  std::mt19937 random(7);
  for (const std::size_t count : {1000u, 100000u}) {
    std::string numbers = "{\"a\":[";
    for (std::size_t i = 0; i < count; ++i) numbers += std::to_string(random() % 1000) + ",";
    texts.push_back(numbers + "]}");
    std::string members = "{";
    for (std::size_t i = 0; i < count; ++i) members += "\"k" + std::to_string(random() % (count / 2)) + "\":" + std::to_string(i) + ",";
    members.back() = '}';
    texts.push_back(members);
  }
  for (std::size_t before = 0; before < 4000; before += 97) {
    std::string text = "{\"a\":[";
    for (std::size_t i = 0; i < before; ++i) text += "1,";
    text += "],\"s\":\"";
    for (std::size_t i = 0; i < 3000; ++i) text += i % 7 == 0 ? "\\u00e9" : i % 11 == 0 ? "\\n" : "x";
    texts.push_back(text + "\"}");
  }
  texts.push_back("{\"s\":\"" + std::string(5000000, 'y') + "\\ud83d\\ude00\"}");
  for (const std::string& text : texts) agree(text);
}

}  // namespace
}  // namespace corvane
