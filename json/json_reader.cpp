// The reader's rules over a byte range, building the document in its arena.
//
// The rules are those of a reader over an input text stream (put back one
// character, fail at the end, keep what a failed attempt consumed), and this
// reader reproduces that reader's every decision and stopping point. Such a
// stream reader's failed and ended states come down to being at the end of
// the text, so a position is all this one keeps, with one exception: nesting
// too deep (or a text too long for the model) freezes the position for good
// and fails the whole document.
//
// Values are built on a stack of pending elements and members and moved into
// the arena in one block when their array or object closes; texts are
// copied straight into the arena as they are scanned.

#include "json/json_reader.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "json/json_arena.h"
#include "json/json_bytes.h"
#include "json/json_chars.h"
#include "json/json_number.h"

namespace corvane {
namespace {

using json_bytes::appendUtf8;
using json_bytes::copyPlainBytes;
using json_bytes::digitsValue;
using json_bytes::escapes;
using json_bytes::hexDigit;
using json_bytes::isHighSurrogate;
using json_bytes::isLittleEndian;
using json_bytes::isLowSurrogate;
using json_bytes::leadingDigits;
using json_bytes::longestEscapeBytes;
using json_bytes::pairedCharacter;
using json_bytes::powersOfTen;
using json_bytes::replacementCharacter;
using json_chars::isDigit;
using json_chars::isSpace;
using json_chars::maxExactDigits;

// The UTF-16 code unit written as four hexadecimal digits at `in`; -1 when
// fewer than four hexadecimal digits stand between `in` and `end`.
long hexQuad(const char* in, const char* end) {
  if (end - in < 4) return -1;
  long unit = 0;
  for (int i = 0; i < 4; ++i) {
    const int digit = hexDigit(in[i]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

// The length in front of a text's bytes in the arena.
constexpr std::size_t textLengthBytes = sizeof(std::uint32_t);

// The first block of a document's arena: enough for the values and texts of
// a torrent list, which take 1.25 (entries of 20 elements) to 1.33 (27
// elements) times the text's length. Untouched parts of a large block are
// never brought into memory.
std::size_t firstBlockBytes(std::size_t textBytes) { return textBytes + textBytes / 2; }

// Every block the reader takes from the arena keeps the arena's alignment.
static_assert(sizeof(JsonValue) % JsonArena::alignment == 0 && sizeof(JsonArray) % JsonArena::alignment == 0 &&
              sizeof(JsonObject) % JsonArena::alignment == 0 && sizeof(JsonMember) % JsonArena::alignment == 0);

}  // namespace

// Reads one document. A friend of the model's types, which it builds.
class JsonReader {
 public:
  static bool readDocument(std::string_view text, JsonObject& document, std::size_t& consumed) {
    document.members_ = nullptr;
    document.size_ = 0;
    document.arena_ = JsonArena();
    JsonArena arena(firstBlockBytes(text.size()));
    JsonReader reader(text, arena);
    const JsonMember* members = nullptr;
    std::size_t count = 0;
    const bool read = reader.readMembers(members, count);
    consumed = static_cast<std::size_t>(reader.p_ - text.data());
    if (!read) return false;
    document.members_ = members;
    document.size_ = count;
    document.arena_ = std::move(arena);
    return true;
  }

 private:
  JsonReader(std::string_view text, JsonArena& arena)
      : p_(text.data()), end_(text.data() + text.size()), arena_(arena) {
    // Room for the pending elements of a typical answer, a list with about
    // one entry per 300 bytes, so that the stack seldom grows.
    elements_.reserve(64 + text.size() / 256);
    members_.reserve(16);
  }

  void skipWhitespace() {
    // Most tokens follow one another without white space.
    if (p_ != end_ && static_cast<unsigned char>(*p_) > ' ') return;
    while (p_ != end_ && isSpace(*p_)) ++p_;
  }

  // The literal matcher for one character: after white space, consumes
  // `expected` if it comes next.
  bool matchCharacter(char expected) {
    skipWhitespace();
    if (p_ == end_ || *p_ != expected) return false;
    ++p_;
    return true;
  }

  // After white space, consumes the characters of `literal` one by one;
  // the ones that matched before a mismatch stay consumed.
  bool matchLiteral(std::string_view literal) {
    skipWhitespace();
    for (const char expected : literal) {
      if (p_ == end_ || *p_ != expected) return false;
      ++p_;
    }
    return true;
  }

  // Whether the text at the position begins with `literal`.
  bool startsWith(std::string_view literal) const {
    return static_cast<std::size_t>(end_ - p_) >= literal.size() &&
           std::memcmp(p_, literal.data(), literal.size()) == 0;
  }

  // Nesting too deep, or a text too long, abandons the document: the
  // position stays where it is and every reader above fails at once.
  bool enterNesting() {
    if (depth_ >= maxJsonNesting) {
      abandoned_ = true;
      return false;
    }
    ++depth_;
    return true;
  }

  static void setBool(JsonValue& value, bool flag) { value.bits_ = JsonValue::tagged(JsonKind::Bool, flag ? 1 : 0); }
  static void setNull(JsonValue& value) { value.bits_ = JsonValue::tagged(JsonKind::Null, 0); }
  // The reader makes no NaN, so no number has another kind's pattern.
  static void setNumber(JsonValue& value, double number) { std::memcpy(&value.bits_, &number, sizeof number); }
  // A value of `kind` with the address of its payload in the arena. An
  // address too wide for a value's payload (on no platform the program is
  // built for) abandons the document.
  bool setAddress(JsonValue& value, JsonKind kind, const void* address) {
    const std::uint64_t bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(address));
    if (bits > JsonValue::payloadMask) {
      abandoned_ = true;
      return false;
    }
    value.bits_ = JsonValue::tagged(kind, bits);
    return true;
  }

  // Reads a value of any form, trying the forms in order.
  bool readValue(JsonValue& value) {
    skipWhitespace();
    if (p_ == end_) return false;
    // Where the next character rules forms out, their attempts would fail
    // without consuming anything, and are skipped.
    switch (*p_) {
      case '"': {
        // A string fails only at the end of the text, where every other
        // form fails as well.
        std::string_view text;
        if (!readString(text)) return false;
        return setAddress(value, JsonKind::String, text.empty() ? nullptr : text.data() - textLengthBytes);
      }
      case '-':
      case '+':
      case '.':
      case '0':
      case '1':
      case '2':
      case '3':
      case '4':
      case '5':
      case '6':
      case '7':
      case '8':
      case '9':
        return readNumber(value) || readFromLiterals(value);
      case 't':
        if (!startsWith("true")) return readFromLiterals(value);
        p_ += 4;
        setBool(value, true);
        return true;
      case 'f':
        if (!startsWith("false")) return readFromLiterals(value);
        p_ += 5;
        setBool(value, false);
        return true;
      case 'n':
        if (!startsWith("null")) return readFromLiterals(value);
        p_ += 4;
        setNull(value);
        return true;
      case '[':
        return readArrayOrObject(value);
      case '{':
        return readObject(value);
      default:
        return false;
    }
  }

  // The forms after the number, from wherever the attempts before stopped.
  bool readFromLiterals(JsonValue& value) {
    if (matchLiteral("true")) {
      setBool(value, true);
      return true;
    }
    if (matchLiteral("false")) {
      setBool(value, false);
      return true;
    }
    if (matchLiteral("null")) {
      setNull(value);
      return true;
    }
    if (p_ != end_ && *p_ == '[') return readArrayOrObject(value);
    return readObject(value);
  }

  // At "[": an array, or else an object from where the array stopped.
  bool readArrayOrObject(JsonValue& value) {
    if (readArray(value)) return true;
    return !abandoned_ && readObject(value);
  }

  // Short integers, most numbers in an answer, are read here; everything
  // else goes to the stream-exact reader. False when no number was read
  // (the characters taken stay consumed).
  bool readNumber(JsonValue& value) {
    const char* p = p_;
    const bool negative = *p == '-';
    if (negative) ++p;
    const char* const digitsStart = p;
    std::uint64_t digits = 0;
    if (end_ - p >= 16 && isLittleEndian()) {
      // Eight bytes at a time: up to 16 digits in two words.
      std::uint64_t word = 0;
      std::memcpy(&word, p, sizeof word);
      const std::size_t first = leadingDigits(word);
      digits = digitsValue(word, first);
      p += first;
      if (first == 8) {
        std::memcpy(&word, p, sizeof word);
        const std::size_t second = leadingDigits(word);
        digits = digits * powersOfTen[second] + digitsValue(word, second);
        p += second;
      }
    } else {
      const char* const digitsStop = digitsStart + std::min(end_ - digitsStart, maxExactDigits + 1);
      for (; p != digitsStop && isDigit(*p); ++p) digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
    }
    const std::ptrdiff_t count = p - digitsStart;
    const bool numberGoesOn = p != end_ && (isDigit(*p) || *p == '.' || *p == 'e' || *p == 'E');
    if (count > 0 && count <= maxExactDigits && !numberGoesOn) {
      const double magnitude = static_cast<double>(digits);
      setNumber(value, negative ? -magnitude : magnitude);
      p_ = p;
      return true;
    }
    double number = 0;
    const NumberExtraction extraction = extractNumber(std::string_view(p_, static_cast<std::size_t>(end_ - p_)), number);
    p_ += extraction.consumed;
    if (extraction.failed) return false;
    setNumber(value, number);
    return true;
  }

  // After white space, a quoted string, copied into the arena as its 32-bit
  // length and its bytes; `text` is the bytes there (none for an empty one).
  // False when no quotation mark comes next (nothing consumed but white
  // space) or the text ends inside the string; a string longer than
  // `maxJsonTextBytes` abandons the document.
  bool readString(std::string_view& text) {
    if (!matchCharacter('"')) return false;
    char* start = arena_.top();
    char* limit = arena_.limit();
    if (static_cast<std::size_t>(limit - start) < textLengthBytes + longestEscapeBytes) {
      start = arena_.moveTop(0, textLengthBytes + longestEscapeBytes);
      limit = arena_.limit();
    }
    char* out = start + textLengthBytes;
    const char* in = p_;
    for (;;) {
      const std::size_t room = static_cast<std::size_t>(limit - out);
      const std::size_t left = static_cast<std::size_t>(end_ - in);
      const char* const stop = in + std::min(room, left);
      copyPlainBytes(in, out, stop);
      if (in == end_) {
        p_ = end_;
        return false;
      }
      if (in == stop || static_cast<std::size_t>(limit - out) < longestEscapeBytes) {
        // Out of room: the text so far moves to a larger block.
        const std::size_t kept = static_cast<std::size_t>(out - start);
        start = arena_.moveTop(kept, kept + longestEscapeBytes);
        limit = arena_.limit();
        out = start + kept;
        continue;
      }
      if (*in == '"') break;
      // A backslash: the character after it decides.
      if (++in == end_) {
        p_ = end_;
        return false;
      }
      const char escaped = *in++;
      if (escaped == 'u') {
        const long unit = hexQuad(in, end_);
        if (unit >= 0) {
          in += 4;
          out = appendUtf8(out, unicodeCharacter(unit, in));
          continue;
        }
      }
      const char byte = escapes.bytes[static_cast<unsigned char>(escaped)];
      if (byte != 0) {
        *out++ = byte;
      } else {
        *out++ = '\\';
        *out++ = escaped;
      }
    }
    const std::size_t length = static_cast<std::size_t>(out - start) - textLengthBytes;
    if (length > maxJsonTextBytes) {
      abandoned_ = true;
      return false;
    }
    p_ = in + 1;
    // An empty text takes no room: its value carries no address.
    text = std::string_view();
    if (length == 0) return true;
    const auto length32 = static_cast<std::uint32_t>(length);
    std::memcpy(start, &length32, textLengthBytes);
    arena_.finishTop(out);
    text = std::string_view(start + textLengthBytes, length);
    return true;
  }

  // The character of a \u escape whose code unit is `unit`; for the first
  // half of a surrogate pair, also consumes the escape of the second half
  // when it follows at `in`.
  std::uint32_t unicodeCharacter(long unit, const char*& in) const {
    if (isLowSurrogate(unit)) return replacementCharacter;
    if (!isHighSurrogate(unit)) return static_cast<std::uint32_t>(unit);
    const long low = end_ - in >= 2 && in[0] == '\\' && in[1] == 'u' ? hexQuad(in + 2, end_) : -1;
    if (!isLowSurrogate(low)) return replacementCharacter;
    in += 6;
    return pairedCharacter(unit, low);
  }

  // At "[": values separated by ",", then "]".
  bool readArray(JsonValue& value) {
    ++p_;
    if (!enterNesting()) return false;
    const std::size_t first = elements_.size();
    for (;;) {
      JsonValue element;
      if (!readValue(element)) {
        if (abandoned_) return false;
        break;
      }
      elements_.push_back(element);
      if (!matchCharacter(',')) break;
    }
    --depth_;
    if (!matchCharacter(']')) {
      elements_.resize(first);
      return false;
    }
    const std::size_t count = elements_.size() - first;
    char* const storage = static_cast<char*>(arena_.allocate(sizeof(JsonArray) + count * sizeof(JsonValue)));
    JsonValue* const values = reinterpret_cast<JsonValue*>(storage + sizeof(JsonArray));
    // Values are trivially copyable: the block is a copy of their bytes.
    std::memcpy(static_cast<void*>(values), elements_.data() + first, count * sizeof(JsonValue));
    elements_.resize(first);
    return setAddress(value, JsonKind::Array, new (storage) JsonArray(values, count));
  }

  // An object as a value: its members, and its head in the arena.
  bool readObject(JsonValue& value) {
    const JsonMember* members = nullptr;
    std::size_t count = 0;
    if (!readMembers(members, count)) return false;
    // Objects inside a document hold no arena of their own, so leaving
    // them undestroyed releases nothing.
    JsonObject* const object = new (arena_.allocate(sizeof(JsonObject))) JsonObject();
    object->members_ = members;
    object->size_ = count;
    return setAddress(value, JsonKind::Object, object);
  }

  // After white space, "{", then members separated by ",", then "}"; the
  // members end in the arena in ascending key order, one per key.
  bool readMembers(const JsonMember*& members, std::size_t& count) {
    if (!matchCharacter('{') || !enterNesting()) return false;
    if (matchCharacter('}')) {
      --depth_;
      return true;
    }
    const std::size_t first = members_.size();
    bool closable = true;
    for (;;) {
      // A key that cannot be read, or no colon after it, fails the object
      // without looking for its closing brace.
      std::string_view key;
      if (!readString(key) || !matchCharacter(':')) {
        closable = false;
        break;
      }
      JsonValue member;
      if (!readValue(member)) {
        if (abandoned_) return false;
        break;
      }
      members_.push_back({key, member});
      if (!matchCharacter(',')) break;
    }
    --depth_;
    if (!closable || !matchCharacter('}')) {
      members_.resize(first);
      return false;
    }
    // Sorted stably, so that of equal keys the last in the text is the
    // last of its run, and is the one kept.
    const auto begin = members_.begin() + static_cast<std::ptrdiff_t>(first);
    const auto byKey = [](const JsonMember& a, const JsonMember& b) { return a.key < b.key; };
    if (!std::is_sorted(begin, members_.end(), byKey)) std::stable_sort(begin, members_.end(), byKey);
    JsonMember* const stored =
        static_cast<JsonMember*>(arena_.allocate(static_cast<std::size_t>(members_.end() - begin) * sizeof(JsonMember)));
    std::size_t kept = 0;
    for (auto it = begin; it != members_.end(); ++it) {
      if (it + 1 != members_.end() && (it + 1)->key == it->key) continue;
      new (stored + kept++) JsonMember(*it);
    }
    members_.resize(first);
    members = stored;
    count = kept;
    return true;
  }

  const char* p_;
  const char* const end_;
  JsonArena& arena_;
  std::size_t depth_ = 0;
  bool abandoned_ = false;
  // Elements of the open arrays and members of the open objects, innermost
  // last.
  std::vector<JsonValue> elements_;
  std::vector<JsonMember> members_;
};

bool readJsonDocument(std::string_view text, JsonObject& document, std::size_t& consumed) {
  return JsonReader::readDocument(text, document, consumed);
}

bool JsonObject::parse(std::string_view text) {
  std::size_t consumed = 0;
  return readJsonDocument(text, *this, consumed);
}

}  // namespace corvane
