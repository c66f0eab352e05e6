// The reader's rules: the literal matcher, the string reader, and the value,
// array and object readers of the model's types.

#include "tests/support/json_reference/json_reader.h"

#include <charconv>
#include <cstdint>
#include <cstring>
#include <system_error>
#include <utility>

namespace corvane::reference {
namespace {

// The byte a backslash escape stands for; 0 when the escape is kept as it
// is written.
char escapedByte(char c) {
  switch (c) {
    case '"':
    case '/':
    case '\\':
      return c;
    case 'b':
      return '\b';
    case 'f':
      return '\f';
    case 'n':
      return '\n';
    case 'r':
      return '\r';
    case 't':
      return '\t';
    default:
      return 0;
  }
}

// The UTF-16 code unit written as four hexadecimal digits (either case) at
// the start of `text`; -1 when fewer than four hexadecimal digits follow.
long hexQuad(std::string_view text) {
  if (text.size() < 4) return -1;
  // Into an unsigned type, from_chars takes neither a sign nor a prefix.
  unsigned unit = 0;
  const std::from_chars_result result = std::from_chars(text.data(), text.data() + 4, unit, 16);
  if (result.ec != std::errc() || result.ptr != text.data() + 4) return -1;
  return static_cast<long>(unit);
}

bool isHighSurrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Stands in for a surrogate that is not half of a pair.
constexpr std::uint32_t replacementCharacter = 0xFFFD;

// UTF-8: a character below 0x80 is its own byte. Any other takes one to
// three continuation bytes of six bits each (10xxxxxx), the lowest bits
// last, after a lead byte whose high bits (110, 1110, 11110) tell the length
// and whose low bits hold the rest.
void appendUtf8(std::string& out, std::uint32_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
    return;
  }
  const int continuationBytes = codePoint < 0x800 ? 1 : codePoint < 0x10000 ? 2 : 3;
  constexpr std::uint32_t leadMarks[] = {0, 0xC0, 0xE0, 0xF0};
  out += static_cast<char>(leadMarks[continuationBytes] | (codePoint >> (6 * continuationBytes)));
  for (int i = continuationBytes - 1; i >= 0; --i) {
    out += static_cast<char>(0x80u | ((codePoint >> (6 * i)) & 0x3Fu));
  }
}

// After a backslash and "u": decodes the four hexadecimal digits that follow
// (and, for the first half of a surrogate pair, the "\u" escape of the second
// half) and appends the character in UTF-8. False, consuming nothing, when
// four hexadecimal digits do not follow.
bool readUnicodeEscape(JsonCursor& cursor, std::string& out) {
  const long unit = hexQuad(cursor.remaining());
  if (unit < 0) return false;
  cursor.advance(4);
  std::uint32_t codePoint = static_cast<std::uint32_t>(unit);
  if (isHighSurrogate(unit)) {
    const std::string_view rest = cursor.remaining();
    const long low = rest.size() >= 2 && rest[0] == '\\' && rest[1] == 'u' ? hexQuad(rest.substr(2)) : -1;
    if (isLowSurrogate(low)) {
      cursor.advance(6);
      // The high half holds the upper ten bits, the low half the lower ten,
      // of the character's distance from U+10000.
      codePoint = 0x10000 + static_cast<std::uint32_t>(unit - 0xD800) * 0x400 +
                  static_cast<std::uint32_t>(low - 0xDC00);
    } else {
      codePoint = replacementCharacter;
    }
  } else if (isLowSurrogate(unit)) {
    codePoint = replacementCharacter;
  }
  appendUtf8(out, codePoint);
  return true;
}

// `matchLiteral` for a literal of one character, the tokens between values.
bool matchCharacter(JsonCursor& cursor, char expected) {
  cursor.skipWhitespace();
  char c = 0;
  if (!cursor.get(c)) return false;
  if (c == expected) return true;
  cursor.unget();
  return false;
}

}  // namespace

bool matchLiteral(JsonCursor& cursor, std::string_view literal) {
  cursor.skipWhitespace();
  for (const char expected : literal) {
    char c = 0;
    if (!cursor.get(c)) return false;
    if (c != expected) {
      cursor.unget();
      return false;
    }
  }
  return true;
}

bool readJsonString(JsonCursor& cursor, std::string& out) {
  if (!matchCharacter(cursor, '"')) return false;
  while (cursor.good()) {
    // Plain bytes are taken in runs up to the next quotation mark or
    // backslash; that is what reading them one at a time would give.
    const std::string_view rest = cursor.remaining();
    const void* const quote = std::memchr(rest.data(), '"', rest.size());
    const std::size_t quoteAt =
        quote != nullptr ? static_cast<std::size_t>(static_cast<const char*>(quote) - rest.data()) : rest.size();
    const void* const backslash = std::memchr(rest.data(), '\\', quoteAt);
    const std::size_t run =
        backslash != nullptr ? static_cast<std::size_t>(static_cast<const char*>(backslash) - rest.data()) : quoteAt;
    out.append(rest.data(), run);
    cursor.advance(run);

    char c = 0;
    if (!cursor.get(c)) return false;
    if (c == '"') return true;
    if (!cursor.get(c)) return false;
    if (c == 'u' && readUnicodeEscape(cursor, out)) continue;
    const char byte = escapedByte(c);
    if (byte != 0) {
      out += byte;
    } else {
      out += '\\';
      out += c;
    }
  }
  return false;
}

bool JsonValue::parse(JsonCursor& cursor) {
  if (kind_ != JsonKind::Unset) {
    kind_ = JsonKind::Unset;
    payload_ = std::monostate();
  }

  // The forms are tried in order: string, number, true, false, null, array,
  // object. An attempt that cannot match the next character consumes nothing
  // and changes nothing, so the string and number attempts are made only
  // where they can begin.
  cursor.skipWhitespace();
  const int next = cursor.peek();
  if (next == '"') {
    std::string text;
    if (readJsonString(cursor, text)) {
      payload_ = std::move(text);
      kind_ = JsonKind::String;
      return true;
    }
  } else if (next == '-' || next == '+' || next == '.' || (next >= '0' && next <= '9')) {
    double number = 0;
    if (cursor.extractNumber(number)) {
      payload_ = number;
      kind_ = JsonKind::Number;
      return true;
    }
  }
  // A failed number keeps what it consumed: "-true" is true.
  cursor.clear();

  if (matchLiteral(cursor, "true")) {
    payload_ = true;
    kind_ = JsonKind::Bool;
    return true;
  }
  if (matchLiteral(cursor, "false")) {
    payload_ = false;
    kind_ = JsonKind::Bool;
    return true;
  }
  if (matchLiteral(cursor, "null")) {
    kind_ = JsonKind::Null;
    return true;
  }
  if (cursor.peek() == '[') {
    auto array = std::make_unique<JsonArray>();
    if (array->parse(cursor)) {
      payload_ = std::move(array);
      kind_ = JsonKind::Array;
      return true;
    }
  }
  auto object = std::make_unique<JsonObject>();
  if (object->parse(cursor)) {
    payload_ = std::move(object);
    kind_ = JsonKind::Object;
    return true;
  }
  return false;
}

bool JsonArray::parse(JsonCursor& cursor) {
  values_.clear();
  if (!matchCharacter(cursor, '[') || !cursor.enterNesting()) return false;
  // The first elements wait on the stack until the count is known, so that
  // a short array (one entry of a long list) costs one allocation of the
  // exact size instead of one per growth step.
  constexpr std::size_t stagedCapacity = 32;
  std::unique_ptr<JsonValue> staged[stagedCapacity];
  std::size_t stagedCount = 0;
  const auto moveStagedIntoValues = [&](std::size_t capacity) {
    values_.reserve(capacity);
    for (std::size_t i = 0; i < stagedCount; ++i) values_.push_back(std::move(staged[i]));
    stagedCount = 0;
  };
  for (;;) {
    auto value = std::make_unique<JsonValue>();
    if (!value->parse(cursor)) break;
    if (values_.empty() && stagedCount < stagedCapacity) {
      staged[stagedCount++] = std::move(value);
    } else {
      if (values_.empty()) moveStagedIntoValues(2 * stagedCapacity);
      values_.push_back(std::move(value));
    }
    if (!matchCharacter(cursor, ',')) break;
  }
  cursor.leaveNesting();
  if (!matchCharacter(cursor, ']')) {
    values_.clear();
    return false;
  }
  if (values_.empty()) moveStagedIntoValues(stagedCount);
  return true;
}

bool JsonObject::parse(JsonCursor& cursor) {
  members_.clear();
  if (!matchCharacter(cursor, '{') || !cursor.enterNesting()) return false;
  if (matchCharacter(cursor, '}')) {
    cursor.leaveNesting();
    return true;
  }
  bool closable = true;
  for (;;) {
    // A key that cannot be read, or no colon after it, fails the object
    // without looking for its closing brace.
    std::string key;
    if (!readJsonString(cursor, key) || !matchCharacter(cursor, ':')) {
      closable = false;
      break;
    }
    auto value = std::make_unique<JsonValue>();
    if (!value->parse(cursor)) break;
    members_.insert_or_assign(std::move(key), std::move(value));
    if (!matchCharacter(cursor, ',')) break;
  }
  cursor.leaveNesting();
  if (closable && matchCharacter(cursor, '}')) return true;
  members_.clear();
  return false;
}

bool JsonObject::parse(std::string_view text) {
  JsonCursor cursor(text);
  return parse(cursor);
}

}  // namespace corvane::reference
