// Fuzzes the hub's text functions on any bytes: the key for a lock, the
// chat escaping (escaping then unescaping gives the text back, zero bytes
// as U+FFFD, also through the client's chat and private-message sends),
// fitting a text of one or two variable parts to a length on the wire (in
// UTF-8 and in a code page's bytes), and the share size, which must read as
// the C library reads a number.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "hub/chat_escape.h"
#include "hub/fit_to_wire.h"
#include "hub/hub_client.h"
#include "hub/hub_user.h"
#include "hub/lock_to_key.h"
#include "tests/support/fake_channel.h"
#include "tests/support/text_checks.h"
#include "util/format.h"
#include "util/text_encoding.h"

namespace corvane {
namespace {

using test::isUtf8;

using fuzz::require;

void checkKey(std::string_view lock) {
  const std::string key = lockToKey(lock);
  const std::string_view used = lock.substr(0, lock.find('\0'));
  require(key.find_first_of(std::string_view("\0$|", 3)) == std::string::npos,
          "a key holds no zero byte, '$' or '|'");
  require(key.empty() == used.empty(), "only an empty lock gives an empty key");
  require(key.size() >= used.size() && key.size() <= 10 * used.size(),
          "every lock byte gives a byte or an escape");
  if (used.size() != lock.size()) require(key == lockToKey(used), "a lock ends at its zero byte");
}

// `text` with each zero byte as U+FFFD, as escaping sends it.
std::string withZerosReplaced(std::string_view text) {
  std::string replaced;
  for (const char c : text) {
    if (c == '\0') {
      replaced += "\xEF\xBF\xBD";
    } else {
      replaced.push_back(c);
    }
  }
  return replaced;
}

void checkEscaping(std::string_view text) {
  const std::string escaped = escapeChat(text);
  require(escaped.find_first_of(std::string_view("$|\0", 3)) == std::string::npos,
          "escaped text holds no '$', '|' or zero byte");
  require(escapedChatSize(text) == escaped.size(), "the escaped size is counted exactly");
  require(unescapeChat(escaped) == withZerosReplaced(text),
          "unescaping gives the escaped text back, zero bytes as U+FFFD");
  require(unescapeChat(text).size() <= text.size(), "unescaping never lengthens");

  // Whatever bytes a text holds, it goes out whole as one message, once
  // the login is complete.
  test::FakeChannel* channel = nullptr;
  HubClient client(test::fakeConnection(channel), "hub.fuzz", "_Corvane");
  channel->feed("$Hello _Corvane|$MyINFO $ALL _Corvane x$ $$$0$|");
  client.pump();
  channel->sent.clear();
  client.sendChat(text);
  require(channel->sent == "<_Corvane> " + escaped + "|", "chat goes out as one message");
  channel->sent.clear();
  client.sendPrivate("peer", text);
  require(channel->sent == "$To: peer From: _Corvane $<_Corvane> " + escaped + "|",
          "a private message goes out as one message");
}

// The first two bytes give the limit and where the fixed parts end; the
// rest is the text: a fixed start, the variable part, a fixed end.
void checkFit(std::string_view input) {
  if (input.size() < 3) return;
  const auto byteAt = [input](std::size_t i) { return static_cast<std::uint8_t>(input[i]); };
  const std::size_t limit = std::size_t{byteAt(0)} * 4;
  const std::size_t fixed = byteAt(1) % 32;
  const std::string_view text = input.substr(2);
  const std::string_view start = text.substr(0, std::min(fixed / 2, text.size()));
  const std::string_view end =
      text.substr(text.size() - std::min(fixed - fixed / 2, text.size() - start.size()));
  const std::string_view variable =
      text.substr(start.size(), text.size() - start.size() - end.size());
  const std::string whole = std::string(start) + std::string(variable) + std::string(end);
  const std::string fitted = fitToWire(start, variable, end, limit);
  if (escapeChat(whole).size() <= limit) {
    require(fitted == whole, "a text that fits is returned unchanged");
    return;
  }
  const std::string_view result = fitted;
  require(result.substr(0, start.size()) == start &&
              result.size() >= start.size() + 3 + end.size() &&
              result.substr(result.size() - end.size()) == end,
          "the fixed parts are kept whole");
  const std::string_view middle =
      result.substr(start.size(), result.size() - start.size() - end.size());
  const std::string bare = std::string(start) + "..." + std::string(end);
  if (escapeChat(bare).size() <= limit) {
    // The kept start and end of the variable part stand around some "...";
    // less of it is kept than there was, or nothing when it was empty (the
    // "..." may change how a fixed part's "&" is escaped, so the fixed parts
    // with "..." can fit where the whole did not).
    bool kept = false;
    for (std::size_t dots = middle.find("..."); dots != std::string_view::npos && !kept;
         dots = middle.find("...", dots + 1)) {
      const std::string_view head = middle.substr(0, dots);
      const std::string_view tail = middle.substr(dots + 3);
      const bool shorter = head.size() + tail.size() < variable.size() ||
                           (variable.empty() && head.empty() && tail.empty());
      kept = shorter && variable.substr(0, head.size()) == head &&
             variable.substr(variable.size() - tail.size()) == tail;
    }
    require(kept, "the variable part keeps its start and its end around \"...\"");
    require(escapeChat(fitted).size() <= limit, "a shortened text fits the limit on the wire");
  } else {
    require(fitted == bare, "fixed parts too long for the limit keep nothing of the variable part");
  }
  // The parts are whole texts where the client fits one, so each is UTF-8
  // on its own when the whole is.
  if (isUtf8(start) && isUtf8(variable) && isUtf8(end)) {
    require(isUtf8(fitted), "UTF-8 stays UTF-8");
  }
}

// The first three bytes give the limit, the length of the fixed parts and
// where the text between them splits; the rest is the text: a fixed start,
// the first variable part, a fixed middle, the second variable part, a
// fixed end.
void checkFitTwoParts(std::string_view input) {
  if (input.size() < 4) return;
  const auto byteAt = [input](std::size_t i) { return static_cast<std::uint8_t>(input[i]); };
  const std::size_t limit = std::size_t{byteAt(0)} * 4;
  const std::size_t fixed = byteAt(1) % 48;
  std::string_view rest = input.substr(3);
  const std::string_view start = rest.substr(0, std::min(fixed / 3, rest.size()));
  rest.remove_prefix(start.size());
  const std::string_view end = rest.substr(rest.size() - std::min(fixed / 3, rest.size()));
  rest.remove_suffix(end.size());
  const std::string_view first = rest.substr(0, rest.size() * byteAt(2) / 256);
  rest.remove_prefix(first.size());
  const std::string_view middle = rest.substr(0, std::min(fixed - 2 * (fixed / 3), rest.size()));
  const std::string_view second = rest.substr(middle.size());
  const std::string whole = framed(start, framed(first, middle, second), end);
  const std::string fitted = fitToWire(start, first, middle, second, end, limit);
  if (escapeChat(whole).size() <= limit) {
    require(fitted == whole, "a text that fits is returned unchanged");
    return;
  }
  const std::string_view result = fitted;
  require(result.substr(0, start.size()) == start && result.size() >= start.size() + end.size() &&
              result.substr(result.size() - end.size()) == end,
          "the fixed start and end are kept whole");
  if (first.empty()) {
    require(fitted == fitToWire(framed(start, "", middle), second, end, limit),
            "with no first part, the second is fitted as the one variable part");
  }
  // A fixed part's '&' may read as an entity with the variable bytes after
  // it and not with "...": 4 bytes more on the wire at each of the two
  // places where a fixed part meets a part that may be cut.
  const std::string bare = framed(start, framed("...", middle, "..."), end);
  if (escapeChat(bare).size() + 8 <= limit) {
    require(escapeChat(fitted).size() <= limit, "a shortened text fits the limit on the wire");
  }
  if (isUtf8(start) && isUtf8(first) && isUtf8(middle) && isUtf8(second) && isUtf8(end)) {
    require(isUtf8(fitted), "UTF-8 stays UTF-8");
  }
}

// On a code-page hub: the text escaped in the hub's bytes holds no '$', '|'
// or zero byte and is counted exactly, byte by byte too; and a text of two
// variable parts fitted in those bytes is valid UTF-8 and, as the hub
// takes it, within the limit (the fixed parts allowing, as above).
void checkCodePage(std::string_view input, const TextEncoding& encoding) {
  std::string escaped;
  appendEscapedChat(escaped, input, encoding);
  require(escaped.find_first_of(std::string_view("$|\0", 3)) == std::string::npos,
          "escaped text in a code page holds no '$', '|' or zero byte");
  require(encodedChatSize(input, encoding) == escaped.size(),
          "the size in a code page is counted exactly");
  std::vector<std::size_t> sizes;
  escapedSizes(input, encoding, sizes);
  std::size_t sum = 0;
  for (const std::size_t size : sizes) sum += size;
  require(sizes.size() == input.size() && sum == escaped.size(),
          "the sizes of the bytes add up to the text's");
  if (input.size() < 4) return;
  const auto byteAt = [input](std::size_t i) { return static_cast<std::uint8_t>(input[i]); };
  const std::size_t limit = std::size_t{byteAt(0)} * 4;
  const std::size_t fixed = byteAt(1) % 48;
  std::string_view rest = input.substr(3);
  const std::string start = validUtf8(rest.substr(0, std::min(fixed / 3, rest.size())));
  rest.remove_prefix(std::min(fixed / 3, rest.size()));
  const std::string end = validUtf8(rest.substr(rest.size() - std::min(fixed / 3, rest.size())));
  rest.remove_suffix(std::min(fixed / 3, rest.size()));
  const std::string_view first = rest.substr(0, rest.size() * byteAt(2) / 256);
  rest.remove_prefix(first.size());
  const std::string middle =
      validUtf8(rest.substr(0, std::min(fixed - 2 * (fixed / 3), rest.size())));
  const std::string_view second = rest.substr(std::min(rest.size(), fixed - 2 * (fixed / 3)));
  const std::string fitted = fitToWire(start, first, middle, second, end, limit, encoding);
  require(isValidUtf8(fitted), "a text fitted for a code page is valid UTF-8");
  const std::string whole = framed(start, framed(validUtf8(first), middle, validUtf8(second)), end);
  if (encodedChatSize(whole, encoding) <= limit) {
    require(fitted == whole, "a text that fits in a code page is returned unchanged but made valid");
    return;
  }
  const std::string bare = framed(start, framed("...", middle, "..."), end);
  if (encodedChatSize(bare, encoding) + 8 <= limit) {
    require(encodedChatSize(fitted, encoding) <= limit,
            "a text shortened for a code page fits the limit in its bytes");
  }
}

void checkShareSize(std::string_view text) {
  const std::string terminated(text);  // the C library reads up to a zero byte
  errno = 0;
  const long long expected = std::strtoll(terminated.c_str(), nullptr, 10);
  require(parseShareSize(text) == expected, "a share size reads as strtoll reads it");
}

}  // namespace
}  // namespace corvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkKey(input);
  checkEscaping(input);
  checkFit(input);
  checkFitTwoParts(input);
  const std::optional<TextEncoding> cp1251 = TextEncoding::open(1251);
  require(cp1251.has_value(), "the system converts CP1251");
  checkCodePage(input, *cp1251);
  checkShareSize(input);
  return 0;
}
