#include "hub/fit_to_wire.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "hub/chat_escape.h"
#include "hub/hub_limits.h"
#include "tests/support/text_checks.h"
#include "util/text_encoding.h"

namespace corvane {
namespace {

using test::repeated;
using test::isUtf8;

const std::string answerStart = "Asked uTorrent to add '";
const std::string answerEnd = "'.";
const std::string announceStart = "\"[Films] ";
const std::string announceEnd = "\" has finished downloading.";

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}
bool endsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

TEST(FitToWire, ShortensTheVariablePartInItsMiddleWithinTheLimitOnTheWire) {
  struct Row {
    const char* name;
    std::string start, variable, end;
    std::size_t limit;
    std::size_t keptAtStart, keptAtEnd;  // bytes of the variable part kept
  };
  const std::string link700 =
      "http://tracker.example/get?id=" + repeated("0123456789", 66) + "01.torrent";
  const std::string bars = repeated("$|", 150);  // 1650 bytes escaped
  const std::string ascii400 = repeated("Film.2024.", 40);
  // 2-, 3- and 4-byte characters: 17 times 23 bytes and 9 more
  const std::string utf8Name400 = repeated("Фильм 電影 🎬 ", 17) + "Ф電🎬";
  const Row rows[] = {
      // room 500 - 23 - 2 - 3 = 472: 236 bytes of the link at each end
      {"a 700-byte link", answerStart, link700, answerEnd, maxPrivateTextBytes, 236, 236},
      // $ costs 5 and | costs 6: 21 pairs and a $ (236) at the start, 21 pairs (231) at the end
      {"a link of 150 $| pairs", answerStart, bars, answerEnd, maxPrivateTextBytes, 43, 42},
      // room 300 - 9 - 27 - 3 = 261: 131 at the start, 130 at the end
      {"a 400-byte ASCII name", announceStart, ascii400, announceEnd, maxChatTextBytes, 131, 130},
      // the 131st byte at the start and the 131st from the end fall inside
      // characters: those characters go whole
      {"a 400-byte UTF-8 name", announceStart, utf8Name400, announceEnd, maxChatTextBytes, 129,
       130},
      {"one byte over the limit", "<", repeated("x", 10), ">", 11, 3, 3},
      // "&amp;" as typed goes out as "&amp;amp;": its `&` (5 on the wire)
      // is kept or dropped whole; room 97: 45 of 49 used at the start, 49
      // of the remaining 52 at the end
      {"entities typed by the user", "", repeated("&amp;", 40), "", 100, 25, 29},
      {"the fixed parts leave no room", repeated("s", 20), "variable", repeated("e", 20), 30, 0, 0},
      // each goes out as U+FFFD: 3 bytes; room 12, 6 at each end
      {"zero bytes", "", std::string(10, '\0'), "", 15, 2, 2},
  };
  ASSERT_EQ(link700.size(), 700u);
  ASSERT_EQ(utf8Name400.size(), 400u);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string fitted = fitToWire(row.start, row.variable, row.end, row.limit);
    const std::string head = row.variable.substr(0, row.keptAtStart);
    const std::string tail = row.variable.substr(row.variable.size() - row.keptAtEnd);
    EXPECT_EQ(fitted, row.start + head + "..." + tail + row.end);
    // The wire form is the parts' own escapes side by side: nothing cut.
    EXPECT_EQ(escapeChat(fitted), escapeChat(row.start) + escapeChat(head) + "..." +
                                      escapeChat(tail) + escapeChat(row.end));
    if (escapeChat(row.start + "..." + row.end).size() <= row.limit) {
      EXPECT_LE(escapeChat(fitted).size(), row.limit);
    }
    EXPECT_EQ(isUtf8(fitted), isUtf8(row.start + row.variable + row.end));
  }
}

TEST(FitToWire, ReturnsATextThatFitsUnchangedUpToExactlyTheLimit) {
  struct Row {
    const char* name;
    std::string variable;
  };
  const Row rows[] = {
      {"ASCII", repeated("a", 100)},
      {"escapes", repeated("$|&#36;", 10)},
      {"UTF-8", repeated("é", 40)},
      {"empty", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string whole = answerStart + row.variable + answerEnd;
    const std::size_t wire = escapeChat(whole).size();
    EXPECT_EQ(fitToWire(answerStart, row.variable, answerEnd, wire), whole);
    EXPECT_EQ(fitToWire(answerStart, row.variable, answerEnd, wire + 1), whole);
    if (row.variable.empty()) continue;
    const std::string shortened = fitToWire(answerStart, row.variable, answerEnd, wire - 1);
    EXPECT_NE(shortened, whole);
    EXPECT_LE(escapeChat(shortened).size(), wire - 1);
    EXPECT_NE(shortened.find("..."), std::string::npos);
  }
}

TEST(FitToWire, EveryLimitGivesAFittingTextThatKeepsBothEndsAndTheUtf8) {
  const std::string variable = "ä$|&amp;b€🎬" + repeated("x|€", 30) + "&#124;z";
  const std::string start = "<";
  const std::string end = ">";
  const std::size_t wire = escapeChat(start + variable + end).size();
  for (std::size_t limit = escapeChat(start + "..." + end).size(); limit <= wire + 2; ++limit) {
    SCOPED_TRACE(limit);
    const std::string fitted = fitToWire(start, variable, end, limit);
    EXPECT_LE(escapeChat(fitted).size(), limit);
    EXPECT_TRUE(isUtf8(fitted));
    if (limit >= wire) {
      EXPECT_EQ(fitted, start + variable + end);
      continue;
    }
    const std::size_t dots = fitted.rfind("...");
    ASSERT_NE(dots, std::string::npos);
    const std::string head = fitted.substr(start.size(), dots - start.size());
    const std::string tail = fitted.substr(dots + 3, fitted.size() - dots - 3 - end.size());
    EXPECT_TRUE(startsWith(variable, head));
    EXPECT_TRUE(endsWith(variable, tail));
    // Shortened no more than a character or an escape beyond what is needed.
    EXPECT_GT(escapeChat(fitted).size() + 2 * 6, limit);
  }
}

// What a shortened part keeps: its first and its last bytes around
// "...", or the whole part.
struct Kept {
  std::size_t head;
  std::size_t tail;
};
constexpr Kept whole{std::string::npos, std::string::npos};

std::string keptOf(const std::string& text, Kept kept) {
  if (kept.head == whole.head) return text;
  return text.substr(0, kept.head) + "..." + text.substr(text.size() - kept.tail);
}

// An announcement is `"[` label `] ` name `" has finished downloading.`:
// 31 fixed bytes, so 300 leaves 266 for both parts when one is cut (133
// each), 263 when both are (131 to the label, the rest to the name).
TEST(FitToWireTwoParts, ShortensTheSecondFirstAndTheFirstOnlyPastItsHalf) {
  struct Row {
    const char* name;
    std::string first, second;
    std::size_t limit;
    Kept firstKept, secondKept;
  };
  const std::string label320 = repeated("Label-", 53) + "xy";
  const std::string name400 = repeated("Film.2024.", 40);
  const std::string utf8Label320 = repeated("\xC3\xA9", 160);  // é, two bytes each
  const Row rows[] = {
      {"a short label: the name alone is cut, as with one part", "Films", name400,
       maxChatTextBytes, whole, {131, 130}},
      {"a label of exactly half the room stays whole", repeated("l", 133), name400,
       maxChatTextBytes, whole, {67, 66}},
      {"a 320-byte label and a short name: the label alone is cut", label320, "Film.mkv",
       maxChatTextBytes, {129, 129}, whole},
      {"a 320-byte label and a 400-byte name: both are cut", label320, name400,
       maxChatTextBytes, {66, 65}, {66, 66}},
      {"a label just past its half and a long name: both are cut", repeated("l", 134), name400,
       maxChatTextBytes, {66, 65}, {66, 66}},
      // 65 bytes at the label's end would begin inside a character: 64 kept,
      // and the name gets the byte left over
      {"a UTF-8 label", utf8Label320, name400, maxChatTextBytes, {66, 64}, {67, 66}},
      {"a long label and no name", label320, "", maxChatTextBytes, {133, 133}, whole},
      {"no label and a long name", "", name400, maxChatTextBytes, whole, {133, 133}},
      {"the fixed parts leave no room", "abc", "def", 30, {0, 0}, {0, 0}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string fitted =
        fitToWire("\"[", row.first, "] ", row.second, announceEnd, row.limit);
    EXPECT_EQ(fitted, "\"[" + keptOf(row.first, row.firstKept) + "] " +
                          keptOf(row.second, row.secondKept) + announceEnd);
    if (row.limit == maxChatTextBytes) {
      EXPECT_LE(escapeChat(fitted).size(), row.limit);
    }
    EXPECT_EQ(isUtf8(fitted), isUtf8(row.first + row.second));
  }
}

// A part shortened or kept whole: true when `kept` is `text`, or a start
// and an end of it around "..." that are shorter than it.
bool keepsBothEnds(std::string_view text, std::string_view kept) {
  if (kept == text) return true;
  const std::size_t dots = kept.find("...");
  if (dots == std::string_view::npos) return false;
  const std::string_view head = kept.substr(0, dots);
  const std::string_view tail = kept.substr(dots + 3);
  return head.size() + tail.size() < text.size() && startsWith(text, head) && endsWith(text, tail);
}

TEST(FitToWireTwoParts, EveryLimitGivesAFittingTextThatKeepsBothEndsOfEachPart) {
  const std::string first = "ä$|&amp;b€" + repeated("y&€", 25) + "z";
  const std::string second = "🎬$x" + repeated("x|€", 30) + "&#124;w";
  const std::string start = "<";
  const std::string middle = "> ";
  const std::string end = ".";
  const std::size_t fixed = escapeChat(start + middle + end).size();
  const std::size_t wire = escapeChat(start + first + middle + second + end).size();
  for (std::size_t limit = fixed + 6; limit <= wire + 2; ++limit) {
    SCOPED_TRACE(limit);
    const std::string fitted = fitToWire(start, first, middle, second, end, limit);
    EXPECT_LE(escapeChat(fitted).size(), limit);
    EXPECT_TRUE(isUtf8(fitted));
    if (limit >= wire) {
      EXPECT_EQ(fitted, start + first + middle + second + end);
      continue;
    }
    // Shortened no more than a character or an escape per part beyond
    // what is needed.
    EXPECT_GT(escapeChat(fitted).size() + 4 * 6, limit);
    ASSERT_TRUE(startsWith(fitted, start) && endsWith(fitted, end));
    const std::size_t at = fitted.find(middle);  // neither part holds it
    ASSERT_NE(at, std::string::npos);
    const std::string keptFirst = fitted.substr(start.size(), at - start.size());
    const std::string keptSecond =
        fitted.substr(at + middle.size(), fitted.size() - at - middle.size() - end.size());
    EXPECT_TRUE(keepsBothEnds(first, keptFirst)) << keptFirst;
    EXPECT_TRUE(keepsBothEnds(second, keptSecond)) << keptSecond;
    // The second part never gets less than about half of the room.
    const std::size_t room = limit - fixed - 6;
    EXPECT_GE(escapeChat(keptSecond).size() + 2 * 6, room / 2 + 3) << keptSecond;
  }
}

// The converted form of `text` on the CP1251 hub, escaped: what the limit
// counts there.
std::string onCp1251Wire(std::string_view text, const TextEncoding& cp1251) {
  std::string wire;
  appendEscapedChat(wire, text, cp1251);
  return wire;
}

// On a hub that speaks a code page the limit counts the converted bytes:
// a Cyrillic letter is one byte there, two in UTF-8, so a name twice as
// long in UTF-8 as the limit still fits, and a cut keeps as many letters
// as the converted bytes allow.
TEST(FitToWireInCodePage, CountsTheConvertedBytesAndCutsBetweenCharacters) {
  const TextEncoding cp1251 = *TextEncoding::open(1251);
  struct Row {
    const char* name;
    std::string start, variable, end;
    std::size_t limit;
    std::size_t keptAtStart, keptAtEnd;  // bytes of the variable part kept (UTF-8)
  };
  // 300 - 9 - 27 = 264 letters fit in the main chat
  const std::string cyrillic264 = repeated("Фильм", 52) + "Кино";
  const std::string cyrillic400 = repeated("Фильм", 80);
  const std::string mixed400 = repeated("Ж電🎬$", 100);  // 1, 1 ("?"), 1 ("?") and 5 on the wire
  const Row rows[] = {
      {"264 letters: 528 bytes in UTF-8, 300 on the wire", announceStart, cyrillic264,
       announceEnd, maxChatTextBytes, std::string::npos, 0},
      // room 300 - 9 - 27 - 3 = 261: 131 letters at the start, 130 at the end
      {"400 letters", announceStart, cyrillic400, announceEnd, maxChatTextBytes, 262, 260},
      // room 500 - 23 - 2 - 3 = 472, a group costing 8: at the start 29
      // groups and "Ж電🎬" (235 of 236), at the end 29 groups and "$"
      // (237 of the 237 left)
      {"characters the code page lacks, and escapes", answerStart, mixed400, answerEnd,
       maxPrivateTextBytes, 29 * 10 + 9, 29 * 10 + 1},
      // each zero byte goes out as "?": room 12, 6 at each end
      {"zero bytes", "", std::string(20, '\0'), "", 15, 6, 6},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string fitted = fitToWire(row.start, row.variable, row.end, row.limit, cp1251);
    if (row.keptAtStart == std::string::npos) {
      EXPECT_EQ(fitted, row.start + row.variable + row.end);
      EXPECT_EQ(onCp1251Wire(fitted, cp1251).size(), row.limit);
      EXPECT_NE(fitToWire(row.start, row.variable, row.end, row.limit), fitted)
          << "counted in UTF-8 it would not fit";
      continue;
    }
    const std::string head = row.variable.substr(0, row.keptAtStart);
    const std::string tail = row.variable.substr(row.variable.size() - row.keptAtEnd);
    EXPECT_EQ(fitted, row.start + head + "..." + tail + row.end);
    EXPECT_LE(onCp1251Wire(fitted, cp1251).size(), row.limit);
    EXPECT_TRUE(isValidUtf8(fitted));
  }
}

// At every limit the converted text fits, is valid UTF-8 (no character
// cut), keeps both ends of each part, and is shortened no more than one
// character or escape per cut beyond what is needed.
TEST(FitToWireInCodePage, EveryLimitGivesAConvertedTextThatFits) {
  const TextEncoding cp1251 = *TextEncoding::open(1251);
  const std::string first = "Ёж$|&amp;б€" + repeated("я&日", 25) + "z";
  const std::string second = "🎬$ю" + repeated("щ|€", 30) + "&#124;w";
  const std::string start = "<";
  const std::string middle = "> ";
  const std::string end = ".";
  const std::size_t wire = onCp1251Wire(start + first + middle + second + end, cp1251).size();
  for (std::size_t limit = 3 + 6 + 1; limit <= wire + 2; ++limit) {
    SCOPED_TRACE(limit);
    const std::string fitted = fitToWire(start, first, middle, second, end, limit, cp1251);
    const std::size_t size = onCp1251Wire(fitted, cp1251).size();
    EXPECT_LE(size, limit);
    EXPECT_TRUE(isValidUtf8(fitted));
    if (limit >= wire) {
      EXPECT_EQ(fitted, start + first + middle + second + end);
      continue;
    }
    EXPECT_GT(size + 4 * 6, limit);
    const std::size_t at = fitted.find(middle);
    ASSERT_NE(at, std::string::npos);
    const std::string keptFirst = fitted.substr(start.size(), at - start.size());
    const std::string keptSecond =
        fitted.substr(at + middle.size(), fitted.size() - at - middle.size() - end.size());
    EXPECT_TRUE(keepsBothEnds(first, keptFirst)) << keptFirst;
    EXPECT_TRUE(keepsBothEnds(second, keptSecond)) << keptSecond;
  }
}

// Bytes that are no UTF-8, in any part, still give a text whose converted
// form keeps within the limit: each part is made valid before it is cut.
TEST(FitToWireInCodePage, InvalidBytesInAnyPartStillFit) {
  const TextEncoding cp1251 = *TextEncoding::open(1251);
  const std::string alphabet = "a$&#\xD0\xB0\xE2\x82\xAC\x80\xC3\xF0\x9F";
  std::uint32_t state = 2024;
  const auto piece = [&](std::size_t longest) {
    std::string text;
    state = state * 1103515245u + 12345u;
    const std::size_t length = (state >> 16) % (longest + 1);
    for (std::size_t i = 0; i < length; ++i) {
      state = state * 1103515245u + 12345u;
      text.push_back(alphabet[(state >> 16) % alphabet.size()]);
    }
    return text;
  };
  for (int i = 0; i < 3000; ++i) {
    const std::string start = piece(3), first = piece(40), middle = piece(3), second = piece(60),
                      end = piece(3);
    const std::size_t limit = 10 + static_cast<std::size_t>(i % 60);
    const std::string fitted = fitToWire(start, first, middle, second, end, limit, cp1251);
    const std::string fixed = validUtf8(start) + "..." + validUtf8(middle) + "..." + validUtf8(end);
    if (onCp1251Wire(fixed, cp1251).size() > limit) continue;
    ASSERT_LE(onCp1251Wire(fitted, cp1251).size(), limit)
        << testing::PrintToString(start + "|" + first + "|" + middle + "|" + second + "|" + end);
    ASSERT_TRUE(isValidUtf8(fitted));
  }
}

}  // namespace
}  // namespace corvane
