// The document reader's rules as a machine that can stop at any byte.
//
// The document reader descends recursively and never looks back; its state
// at any moment is the chain of readers it is in and the position. Here the
// chain is a stack of places, one per open container, and a value that a
// chunk boundary cut keeps just enough to go on: the bytes of a string so
// far (and of an escape not yet decided), the characters of a number, how
// much of a literal matched. A decision that needs the next byte waits for
// the next chunk; at the end of the text every open reader fails, as the
// document reader's readers all fail at the end of theirs.
//
// Most values lie whole in a chunk and are read there as the document
// reader reads them: strings without escapes are reported in place, short
// integers through the eight-byte digit reader.

#include "json/json_event_reader.h"

#include <algorithm>
#include <cstring>

#include "json/json_bytes.h"
#include "json/json_chars.h"
#include "json/json_number.h"

namespace corvane {
namespace {

using json_bytes::appendUtf8;
using json_bytes::digitsValue;
using json_bytes::escapes;
using json_bytes::findQuoteOrBackslash;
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

const char* skipWhitespace(const char* p, const char* end) {
  // Most tokens follow one another without white space.
  if (p != end && static_cast<unsigned char>(*p) > ' ') return p;
  while (p != end && isSpace(*p)) ++p;
  return p;
}

// A code unit of four hexadecimal digits, or why there is none yet.
constexpr long notHexadecimal = -1;
constexpr long undecided = -2;  // hexadecimal digits up to `end`, fewer than four

long hexQuadSoFar(const char* in, const char* end) {
  long unit = 0;
  for (int i = 0; i < 4; ++i) {
    if (in + i == end) return undecided;
    const int digit = hexDigit(in[i]);
    if (digit < 0) return notHexadecimal;
    unit = unit * 16 + digit;
  }
  return unit;
}

// The escape whose backslash is at `in`, as the document reader resolves
// it: writes its bytes at `out` (at most `longestEscapeBytes`), moves `out`
// on and returns how many text bytes it took. Returns 0, writing nothing,
// when the bytes up to `end` do not decide it yet (more of a \u escape, or
// of the second half of a surrogate pair, may follow).
std::size_t decodeEscape(const char* in, const char* end, char*& out) {
  if (end - in < 2) return 0;
  const char escaped = in[1];
  if (escaped == 'u') {
    const long unit = hexQuadSoFar(in + 2, end);
    if (unit == undecided) return 0;
    if (unit >= 0) {
      if (isLowSurrogate(unit)) {
        out = appendUtf8(out, replacementCharacter);
        return 6;
      }
      if (!isHighSurrogate(unit)) {
        out = appendUtf8(out, static_cast<std::uint32_t>(unit));
        return 6;
      }
      // The second half must follow as an escape of its own.
      const char* const second = in + 6;
      long low = notHexadecimal;
      if (second == end) return 0;
      if (second[0] == '\\') {
        if (second + 1 == end) return 0;
        if (second[1] == 'u') {
          low = hexQuadSoFar(second + 2, end);
          if (low == undecided) return 0;
        }
      }
      if (!isLowSurrogate(low)) {
        out = appendUtf8(out, replacementCharacter);
        return 6;
      }
      out = appendUtf8(out, pairedCharacter(unit, low));
      return 12;
    }
  }
  const char byte = escapes.bytes[static_cast<unsigned char>(escaped)];
  if (byte != 0) {
    *out++ = byte;
  } else {
    *out++ = '\\';
    *out++ = escaped;
  }
  return 2;
}

bool canContinueNumber(char c) { return isDigit(c) || c == '.' || c == 'e' || c == 'E'; }

constexpr std::string_view literals[] = {"true", "false", "null"};
// After the literals: where they stopped, "[" opens an array, and after
// white space "{" an object.
constexpr std::uint8_t arrayAttempt = 3;
constexpr std::uint8_t objectAttempt = 4;

// A short integer read, returned in registers: where it ended (null for
// none) and its value.
struct ShortInteger {
  const char* end;
  double value;
};

// Short integers, most numbers in an answer: reads one at `p` (an optional
// "-" and up to `maxExactDigits` digits, then a character that cannot
// continue a number, inside the chunk). None for any other number or one
// that may go on in the next chunk.
ShortInteger readShortInteger(const char* p, const char* end) {
  const bool negative = *p == '-';
  const char* q = p + (negative ? 1 : 0);
  std::uint64_t digits = 0;
  if (end - q >= 16 && isLittleEndian()) {
    // Eight bytes at a time: up to 16 digits in two words. The byte after
    // the digits lies in the words read, and is known to be no digit.
    std::uint64_t word = 0;
    std::memcpy(&word, q, sizeof word);
    std::size_t count = leadingDigits(word);
    if (count == 0) return {nullptr, 0};
    digits = digitsValue(word, count);
    if (count == 8) {
      std::memcpy(&word, q + 8, sizeof word);
      const std::size_t second = leadingDigits(word);
      if (static_cast<std::ptrdiff_t>(8 + second) > maxExactDigits) return {nullptr, 0};
      digits = digits * powersOfTen[second] + digitsValue(word, second);
      count += second;
    }
    q += count;
    const char next = *q;
    if (next == '.' || (next | 0x20) == 'e') return {nullptr, 0};
  } else {
    const char* const digitsStart = q;
    const char* const digitsStop = digitsStart + std::min(end - digitsStart, maxExactDigits + 1);
    for (; q != digitsStop && isDigit(*q); ++q) digits = digits * 10 + static_cast<std::uint64_t>(*q - '0');
    const std::ptrdiff_t count = q - digitsStart;
    if (count == 0 || count > maxExactDigits || q == end || canContinueNumber(*q)) return {nullptr, 0};
  }
  const double magnitude = static_cast<double>(digits);
  return {q, negative ? -magnitude : magnitude};
}

}  // namespace

JsonEventReader::JsonEventReader(JsonEvents& events, std::size_t maxTextBytes)
    : events_(events), maxTextBytes_(maxTextBytes) {
  enclosing_.reserve(64);
}

void JsonEventReader::reset() {
  state_ = State::Reading;
  place_ = Place::BeforeDocument;
  partial_ = Partial::None;
  enclosing_.clear();
  consumed_ = 0;
  chunk_ = nullptr;
  base_ = 0;
  textSize_ = 0;
  escapeSize_ = 0;
  number_.clear();
}

std::size_t JsonEventReader::feed(std::string_view bytes) {
  if (state_ != State::Reading) return 0;
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  chunk_ = begin;
  base_ = consumed_;
  const char* p = begin;
  if (partial_ != Partial::None) p = resume(p, end);
  if (state_ == State::Reading && partial_ == Partial::None) p = run(p, end);
  if (state_ == State::Reading) consumed_ = base_ + bytes.size();
  chunk_ = nullptr;
  return static_cast<std::size_t>(p - begin);
}

void JsonEventReader::finish() {
  // At the end of the text every reader that is still open fails: a
  // number or literal is decided, but the container around it can close
  // no more.
  if (state_ == State::Reading) failDocument(consumed_);
}

// Tokens between values, and values whole in the chunk; returns where it
// stopped: at `end` (still Reading, perhaps with a value cut), or where the
// document was read or failed.
const char* JsonEventReader::run(const char* p, const char* end) {
  for (;;) {
    p = skipWhitespace(p, end);
    if (p == end) return p;
    const char c = *p;
    switch (place_) {
      case Place::BeforeDocument:
        if (c != '{') {
          failDocument(position(p));
          return p;
        }
        open(Place::ObjectOpen, ++p);
        break;
      case Place::ArrayValue:
        p = readElements(p, end);
        if (partial_ != Partial::None) return p;
        break;
      case Place::ObjectValue:
        p = readValue(p, end);
        if (partial_ != Partial::None) return p;
        break;
      case Place::ArrayAfterValue:
        if (c == ',') {
          ++p;
          place_ = Place::ArrayValue;
        } else if (c == ']') {
          close(++p);
        } else {
          abandon(p);
        }
        break;
      case Place::ArrayAfterFailed:
        if (c == ']') {
          close(++p);
        } else {
          abandon(p);
        }
        break;
      case Place::ArrayRetry:
      case Place::ObjectRetry:
        if (c == '{') {
          open(Place::ObjectOpen, ++p);
        } else {
          slotFailed();
        }
        break;
      case Place::ObjectOpen:
        if (c == '}') {
          close(++p);
          break;
        }
        [[fallthrough]];
      case Place::ObjectKey:
        // A key that cannot be read fails the object without looking for
        // its closing brace.
        if (c == '"') {
          p = readMembers(p, end);
          if (partial_ != Partial::None) return p;
        } else {
          abandon(p);
        }
        break;
      case Place::ObjectColon:
        if (c == ':') {
          ++p;
          place_ = Place::ObjectValue;
        } else {
          abandon(p);
        }
        break;
      case Place::ObjectAfterValue:
        if (c == ',') {
          ++p;
          place_ = Place::ObjectKey;
        } else if (c == '}') {
          close(++p);
        } else {
          abandon(p);
        }
        break;
      case Place::ObjectAfterFailed:
        if (c == '}') {
          close(++p);
        } else {
          abandon(p);
        }
        break;
    }
    if (state_ != State::Reading) return p;
  }
}

// Goes on with the value that the last chunk cut.
const char* JsonEventReader::resume(const char* p, const char* end) {
  switch (partial_) {
    case Partial::Text:
    case Partial::Key:
      if (escapeSize_ > 0) {
        p = resumeEscape(p, end);
        if (escapeSize_ > 0 || state_ != State::Reading) return p;
      }
      return continueText(p, end);
    case Partial::Number:
      return continueNumber(p, end);
    case Partial::Literal:
      return continueLiteral(p, end);
    case Partial::None:
      break;
  }
  return p;
}

// Elements from `p` (at the first byte of one) as long as each is a string
// or short integer whole in the chunk and a comma follows; the first value
// that is not goes to the general reader. Leaves `place_` where it stopped.
// These two kinds make up most of a list, so they are told apart here by
// their first byte, and a comma right after a value (no white space, as
// answers are sent) is taken without a call.
const char* JsonEventReader::readElements(const char* p, const char* end) {
  for (;;) {
    const char c = *p;
    if (c == '"') {
      const char* const text = p + 1;
      const char* const stop = findQuoteOrBackslash(text, end);
      const auto length = static_cast<std::size_t>(stop - text);
      if (stop == end || *stop != '"' || length > maxTextBytes_) return readText(text, stop, end, Partial::Text);
      events_.string(std::string_view(text, length));
      p = stop + 1;
    } else {
      const ShortInteger integer = (c == '-' || isDigit(c)) ? readShortInteger(p, end) : ShortInteger{nullptr, 0};
      if (integer.end == nullptr) return readValue(p, end);
      events_.number(integer.value);
      p = integer.end;
    }
    if (end - p >= 2 && *p == ',' && static_cast<unsigned char>(p[1]) > ' ') {
      ++p;
      continue;
    }
    p = skipWhitespace(p, end);
    if (p == end || *p != ',') {
      place_ = Place::ArrayAfterValue;
      return p;
    }
    p = skipWhitespace(p + 1, end);
    if (p == end) return p;
  }
}

// Members from `p` (at the quotation mark of a key) as long as each key is
// whole in the chunk without escapes, and likewise its colon, its value (a
// string or short integer) and the comma after it; the first part that is
// not goes to the general reader. Leaves `place_` where it stopped.
const char* JsonEventReader::readMembers(const char* p, const char* end) {
  for (;;) {
    const char* const key = p + 1;
    const char* const stop = findQuoteOrBackslash(key, end);
    if (stop == end || *stop != '"' || static_cast<std::size_t>(stop - key) > maxTextBytes_) {
      return readText(key, stop, end, Partial::Key);
    }
    events_.key(std::string_view(key, static_cast<std::size_t>(stop - key)));
    place_ = Place::ObjectColon;
    p = skipWhitespace(stop + 1, end);
    if (p == end || *p != ':') return p;
    place_ = Place::ObjectValue;
    p = skipWhitespace(p + 1, end);
    if (p == end) return p;
    if (!readWholeValue(p, end)) return p;
    place_ = Place::ObjectAfterValue;
    p = skipWhitespace(p, end);
    if (p == end || *p != ',') return p;
    place_ = Place::ObjectKey;
    p = skipWhitespace(p + 1, end);
    if (p == end || *p != '"') return p;
  }
}

// The value at `p`. The values most answers are made of, a string without
// escapes or a short integer whole in the chunk, are reported here, and
// true returned. Anything else goes to the general reader (a string from
// where its scan stopped), and false is returned with `p` where that
// reader stopped and `place_` where it left it.
bool JsonEventReader::readWholeValue(const char*& p, const char* end) {
  const char c = *p;
  if (c == '"') {
    const char* const text = p + 1;
    const char* const stop = findQuoteOrBackslash(text, end);
    const auto length = static_cast<std::size_t>(stop - text);
    if (stop == end || *stop != '"' || length > maxTextBytes_) {
      p = readText(text, stop, end, Partial::Text);
      return false;
    }
    events_.string(std::string_view(text, length));
    p = stop + 1;
    return true;
  }
  if (c == '-' || isDigit(c)) {
    const ShortInteger integer = readShortInteger(p, end);
    if (integer.end != nullptr) {
      events_.number(integer.value);
      p = integer.end;
      return true;
    }
  }
  p = readValue(p, end);
  return false;
}

// At the first byte of a value (white space skipped). Where that byte rules
// forms out, their attempts would fail without consuming anything, and are
// skipped, as the document reader skips them.
const char* JsonEventReader::readValue(const char* p, const char* end) {
  switch (*p) {
    case '"':
      return readText(p + 1, findQuoteOrBackslash(p + 1, end), end, Partial::Text);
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
      return readNumber(p, end);
    case 't':
    case 'f':
    case 'n': {
      const std::size_t index = *p == 't' ? 0 : *p == 'f' ? 1 : 2;
      const std::string_view literal = literals[index];
      if (static_cast<std::size_t>(end - p) >= literal.size() && std::memcmp(p, literal.data(), literal.size()) == 0) {
        if (index == 2) {
          events_.null();
        } else {
          events_.boolean(index == 0);
        }
        slotStood();
        return p + literal.size();
      }
      return startLiteral(p, end);
    }
    case '[':
      open(Place::ArrayValue, ++p);
      return p;
    case '{':
      open(Place::ObjectOpen, ++p);
      return p;
    default:
      slotFailed();
      return p;
  }
}

// After the opening quotation mark of a string or key, `stop` at the first
// quotation mark or backslash after it (or the end of the chunk).
const char* JsonEventReader::readText(const char* p, const char* stop, const char* end, Partial kind) {
  if (stop != end && *stop == '"') {
    const auto length = static_cast<std::size_t>(stop - p);
    if (length > maxTextBytes_) {
      failDocument(position(p));
      return p;
    }
    reportText(kind, std::string_view(p, length));
    return stop + 1;
  }
  partial_ = kind;
  textStart_ = position(p);
  textSize_ = 0;
  if (!appendText(p, static_cast<std::size_t>(stop - p))) return p;
  return continueText(stop, end);
}

// Inside a string or key whose bytes go to the buffer.
const char* JsonEventReader::continueText(const char* p, const char* end) {
  for (;;) {
    // Plain bytes are found sixteen at a time and copied in one go, up to
    // the end of the chunk or of the buffer's room less what one escape
    // needs.
    if (textCapacity_ - textSize_ <= longestEscapeBytes) growText(longestEscapeBytes + 1);
    char* out = text_.get() + textSize_;
    const std::size_t room = textCapacity_ - textSize_ - longestEscapeBytes;
    const char* const stop = p + std::min(room, static_cast<std::size_t>(end - p));
    const char* const plainEnd = findQuoteOrBackslash(p, stop);
    const auto plain = static_cast<std::size_t>(plainEnd - p);
    // An empty chunk may come as no address at all: nothing to copy then.
    if (plain != 0) std::memcpy(out, p, plain);
    out += plain;
    p = plainEnd;
    if (!appendText(nullptr, static_cast<std::size_t>(out - (text_.get() + textSize_)))) return p;
    if (p == end) return p;
    if (p == stop) {
      growText(textCapacity_);
      continue;
    }
    if (*p == '"') {
      const Partial kind = partial_;
      partial_ = Partial::None;
      reportText(kind, std::string_view(text_.get(), textSize_));
      return p + 1;
    }
    // A backslash, and room for what it stands for. Escapes other than \u
    // are decided by the one character after it.
    if (end - p >= 2 && p[1] != 'u') {
      const char byte = escapes.bytes[static_cast<unsigned char>(p[1])];
      if (byte != 0) {
        *out++ = byte;
      } else {
        *out++ = '\\';
        *out++ = p[1];
      }
      p += 2;
    } else {
      const std::size_t taken = decodeEscape(p, end, out);
      if (taken == 0) {
        // Fewer bytes than a surrogate pair's escapes are left.
        escapeSize_ = static_cast<std::size_t>(end - p);
        std::memcpy(escape_, p, escapeSize_);
        return end;
      }
      p += taken;
    }
    if (!appendText(nullptr, static_cast<std::size_t>(out - (text_.get() + textSize_)))) return p;
  }
}

// An escape cut by the end of the last chunk: its bytes so far, with as
// many of the new ones as it may need, decide it. Where a decision gives
// back kept bytes (a \u that was no escape after all, or a high surrogate
// without its second half), they are read again from the kept copy, before
// the new chunk goes on.
const char* JsonEventReader::resumeEscape(const char* p, const char* end) {
  while (escapeSize_ > 0) {
    if (escape_[0] != '\\') {
      // Given back by a \u that was no escape: the hexadecimal digits that
      // followed it, all that was kept after it, are plain bytes.
      if (!appendText(escape_, escapeSize_)) return p;
      escapeSize_ = 0;
      break;
    }
    if (p == end) return p;
    const std::size_t kept = escapeSize_;
    const std::size_t added = std::min(static_cast<std::size_t>(end - p), sizeof escape_ - kept);
    std::memcpy(escape_ + kept, p, added);
    reserveText(longestEscapeBytes);
    char* out = text_.get() + textSize_;
    const std::size_t taken = decodeEscape(escape_, escape_ + kept + added, out);
    if (taken == 0) {
      // Still undecided: the chunk was shorter than what the escape needs.
      escapeSize_ = kept + added;
      p += added;
      continue;
    }
    if (!appendText(nullptr, static_cast<std::size_t>(out - (text_.get() + textSize_)))) return p;
    if (taken >= kept) {
      p += taken - kept;
      escapeSize_ = 0;
    } else {
      std::memmove(escape_, escape_ + taken, kept - taken);
      escapeSize_ = kept - taken;
    }
  }
  return p;
}

// Adds `count` bytes to the buffered text: copied from `bytes`, or, with
// null, already written in place. False when the text has grown past the
// consumer's bound, which fails the document.
bool JsonEventReader::appendText(const char* bytes, std::size_t count) {
  if (bytes != nullptr && count > 0) {
    reserveText(count);
    std::memcpy(text_.get() + textSize_, bytes, count);
  }
  textSize_ += count;
  if (textSize_ <= maxTextBytes_) return true;
  failDocument(textStart_);
  return false;
}

void JsonEventReader::growText(std::size_t extra) {
  const std::size_t capacity = std::max({textCapacity_ * 2, textSize_ + extra, std::size_t{256}});
  auto grown = std::make_unique<char[]>(capacity);
  if (textSize_ > 0) std::memcpy(grown.get(), text_.get(), textSize_);
  text_ = std::move(grown);
  textCapacity_ = capacity;
}

void JsonEventReader::reportText(Partial kind, std::string_view text) {
  if (kind == Partial::Key) {
    events_.key(text);
    place_ = Place::ObjectColon;
  } else {
    events_.string(text);
    slotStood();
  }
}

// At the first character of a number (a sign, a point or a digit). Short
// integers that end inside the chunk are read here, everything else by the
// stream-exact number reader; a number that runs to the end of the chunk
// waits for the next.
const char* JsonEventReader::readNumber(const char* p, const char* end) {
  const ShortInteger integer = readShortInteger(p, end);
  if (integer.end != nullptr) {
    reportNumber(integer.value);
    return integer.end;
  }
  double value = 0;
  const auto left = static_cast<std::size_t>(end - p);
  const NumberExtraction extraction = extractNumber(std::string_view(p, left), value);
  if (extraction.consumed > maxJsonNumberBytes) {
    failDocument(position(p));
    return p;
  }
  if (extraction.consumed == left) {
    // The number may go on in the next chunk: its shape so far says how.
    partial_ = Partial::Number;
    numberStart_ = position(p);
    number_.assign(p, left);
    numberPhase_ = NumberPhase::Start;
    numberHasDigit_ = false;
    for (const char c : number_) extendsNumber(c);
    return end;
  }
  p += extraction.consumed;
  if (!extraction.failed) {
    reportNumber(value);
    return p;
  }
  // A failed number keeps what it took; the literals are tried after it.
  return startLiteral(p, end);
}

// A number cut by the end of the last chunk: its characters go on as long
// as the shape allows, and the first one that cannot continue it decides.
const char* JsonEventReader::continueNumber(const char* p, const char* end) {
  const char* q = p;
  while (q != end && extendsNumber(*q)) ++q;
  if (number_.size() + static_cast<std::size_t>(q - p) > maxJsonNumberBytes) {
    failDocument(numberStart_);
    return p;
  }
  number_.append(p, static_cast<std::size_t>(q - p));
  if (q == end) return q;
  partial_ = Partial::None;
  double value = 0;
  const NumberExtraction extraction = extractNumber(number_, value);
  if (!extraction.failed) {
    reportNumber(value);
    return q;
  }
  return startLiteral(q, end);
}

// Whether `c` continues the number so far, as the number reader's shape
// has it: one sign first, digits, one point, and after a digit one "e" or
// "E" with an optional sign and digits. Moves the shape on when it does.
bool JsonEventReader::extendsNumber(char c) {
  switch (numberPhase_) {
    case NumberPhase::Start:
      if (c == '+' || c == '-') {
        numberPhase_ = NumberPhase::Sign;
        return true;
      }
      [[fallthrough]];
    case NumberPhase::Sign:
      if (isDigit(c)) {
        numberPhase_ = NumberPhase::Integer;
        numberHasDigit_ = true;
        return true;
      }
      if (c == '.') {
        numberPhase_ = NumberPhase::Fraction;
        return true;
      }
      return false;
    case NumberPhase::Integer:
      if (isDigit(c)) return true;
      if (c == '.') {
        numberPhase_ = NumberPhase::Fraction;
        return true;
      }
      if (c == 'e' || c == 'E') {
        numberPhase_ = NumberPhase::ExponentMark;
        return true;
      }
      return false;
    case NumberPhase::Fraction:
      if (isDigit(c)) {
        numberHasDigit_ = true;
        return true;
      }
      if ((c == 'e' || c == 'E') && numberHasDigit_) {
        numberPhase_ = NumberPhase::ExponentMark;
        return true;
      }
      return false;
    case NumberPhase::ExponentMark:
      if (c == '+' || c == '-') {
        numberPhase_ = NumberPhase::ExponentSign;
        return true;
      }
      [[fallthrough]];
    case NumberPhase::ExponentSign:
      if (isDigit(c)) {
        numberPhase_ = NumberPhase::Exponent;
        return true;
      }
      return false;
    case NumberPhase::Exponent:
      return isDigit(c);
  }
  return false;
}

void JsonEventReader::reportNumber(double value) {
  events_.number(value);
  slotStood();
}

const char* JsonEventReader::startLiteral(const char* p, const char* end) {
  literal_ = 0;
  literalMatched_ = 0;
  return continueLiteral(p, end);
}

// The forms after the number, from wherever the attempts before stopped:
// each literal after white space, matched character by character, keeping
// what matched; then "[" right there, or "{" after white space.
const char* JsonEventReader::continueLiteral(const char* p, const char* end) {
  partial_ = Partial::Literal;
  for (; literal_ < arrayAttempt; ++literal_, literalMatched_ = 0) {
    const std::string_view literal = literals[literal_];
    if (literalMatched_ == 0) p = skipWhitespace(p, end);
    while (p != end && literalMatched_ < literal.size() && *p == literal[literalMatched_]) {
      ++p;
      ++literalMatched_;
    }
    if (literalMatched_ == literal.size()) {
      partial_ = Partial::None;
      if (literal_ == 2) {
        events_.null();
      } else {
        events_.boolean(literal_ == 0);
      }
      slotStood();
      return p;
    }
    if (p == end) return p;
  }
  if (literal_ == arrayAttempt) {
    if (p == end) return p;
    if (*p == '[') {
      partial_ = Partial::None;
      open(Place::ArrayValue, ++p);
      return p;
    }
    literal_ = objectAttempt;
  }
  p = skipWhitespace(p, end);
  if (p == end) return p;
  partial_ = Partial::None;
  if (*p == '{') {
    open(Place::ObjectOpen, ++p);
  } else {
    slotFailed();
  }
  return p;
}

// "[" or "{" was consumed, `p` after it. Past the deepest nesting the whole
// document fails right there.
void JsonEventReader::open(Place place, const char* p) {
  const std::size_t depth = place_ == Place::BeforeDocument ? 0 : enclosing_.size() + 1;
  if (depth >= maxJsonNesting) {
    failDocument(position(p));
    return;
  }
  if (place_ != Place::BeforeDocument) enclosing_.push_back(place_);
  place_ = place;
  if (place == Place::ArrayValue) {
    events_.beginArray();
  } else {
    events_.beginObject();
  }
}

// The innermost container closed, `p` after its bracket.
void JsonEventReader::close(const char* p) {
  events_.endContainer();
  if (enclosing_.empty()) {
    state_ = State::Read;
    consumed_ = position(p);
    return;
  }
  place_ = enclosing_.back();
  enclosing_.pop_back();
  slotStood();
}

// The innermost container failed at `p`. A failed array is tried again as
// an object from there; a failed object leaves its slot without a value.
void JsonEventReader::abandon(const char* p) {
  const bool array = inArray(place_);
  events_.abandonContainer();
  if (enclosing_.empty()) {
    state_ = State::Failed;
    consumed_ = position(p);
    return;
  }
  place_ = enclosing_.back();
  enclosing_.pop_back();
  if (array) {
    place_ = inArray(place_) ? Place::ArrayRetry : Place::ObjectRetry;
  } else {
    slotFailed();
  }
}

void JsonEventReader::slotStood() {
  place_ = inArray(place_) ? Place::ArrayAfterValue : Place::ObjectAfterValue;
}

void JsonEventReader::slotFailed() {
  place_ = inArray(place_) ? Place::ArrayAfterFailed : Place::ObjectAfterFailed;
}

// The whole document fails: every open container is abandoned, innermost
// first, and the count of consumed bytes stops at `position`.
void JsonEventReader::failDocument(std::size_t position) {
  if (place_ != Place::BeforeDocument) {
    for (std::size_t open = enclosing_.size() + 1; open > 0; --open) events_.abandonContainer();
  }
  enclosing_.clear();
  place_ = Place::BeforeDocument;
  partial_ = Partial::None;
  escapeSize_ = 0;
  state_ = State::Failed;
  consumed_ = position;
}

}  // namespace corvane
