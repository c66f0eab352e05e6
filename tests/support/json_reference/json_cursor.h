#pragma once
// The reference JSON reader: the rules of the program's reader (json/)
// carried out a second time, by code that shares nothing with json/ and is
// written for clarity before speed; every value, array, object and text has
// an allocation of its own. It accepts exactly the texts the program's reader
// accepts and builds the same values, so the differential tests (tests/json)
// and the JSON fuzz target hold the program's reader to it, and a fault on
// either side shows as a difference; json_parse_bench measures both. Nothing
// in the program uses it. This file: the read position.
//
// A read position over an in-memory JSON text that behaves like an input
// text stream: reads at the end fail and leave it failed and ended, one
// character can be put back, and numbers are extracted exactly as the
// standard stream extraction of a double does. The JSON reader sees its input
// only through it. It also counts how deeply arrays and objects are nested.

#include <cstddef>
#include <string_view>

namespace corvane::reference {

// Deepest nesting of arrays and objects (the top-level object counts as one)
// that a document may have. Deeper nesting fails the whole document, so that
// no input can exhaust the stack.
constexpr std::size_t maxJsonNesting = 512;

class JsonCursor {
 public:
  // Positioned at the start of `text`, which must outlive the cursor.
  explicit JsonCursor(std::string_view text) : text_(text) {}

  // Bytes consumed so far.
  std::size_t position() const { return position_; }
  // The bytes not yet consumed.
  std::string_view remaining() const { return text_.substr(position_); }

  // Failed: an operation could not do its work (see each one). Ended: an
  // operation ran into the end of the text. A cursor that is either is not
  // good, and then every reading operation fails without moving.
  bool failed() const { return failed_ || tooDeep_; }
  bool ended() const { return ended_; }
  bool good() const { return !failed() && !ended_; }
  // Resets failed and ended; a nesting failure (see `enterNesting`) stays.
  void clear() {
    failed_ = false;
    ended_ = false;
  }

  // Skips space, tab, line feed, vertical tab, form feed and carriage return.
  // Reaching the end sets ended. Does nothing when not good.
  void skipWhitespace() {
    if (!good()) return;
    while (position_ < text_.size() && isSpace(text_[position_])) ++position_;
    if (position_ == text_.size()) ended_ = true;
  }

  // Reads one byte into `c`. At the end, or when not good: false, and the
  // cursor becomes failed (and ended at the end).
  bool get(char& c) {
    if (good() && position_ < text_.size()) {
      c = text_[position_++];
      return true;
    }
    failed_ = true;
    if (position_ == text_.size()) ended_ = true;
    return false;
  }

  // Puts back the byte that the last successful `get` read. The caller must
  // not call it twice in a row nor before any `get`.
  void unget() { --position_; }

  // The next byte as 0..255 without consuming it; -1 at the end (which sets
  // ended) or when not good.
  int peek() {
    if (!good()) return -1;
    if (position_ == text_.size()) {
      ended_ = true;
      return -1;
    }
    return static_cast<unsigned char>(text_[position_]);
  }

  // Moves on by `count` bytes, which must not exceed `remaining().size()`.
  void advance(std::size_t count) { position_ += count; }

  // What `stream >> value` does on an input text stream in the classic
  // locale: skips white space; at the end leaves `value` untouched and sets
  // failed and ended. Otherwise consumes the longest run of characters that
  // can begin a number (one sign, digits, one ".", then after a digit one "e"
  // or "E" with an optional sign and digits) and converts it, correctly
  // rounded. A run that is no number (a lone sign, ".", "1e") sets failed and
  // `value` to 0; a value beyond the double range sets failed and `value` to
  // the largest finite double of that sign; a value too small is kept as the
  // nearest double (zero or subnormal) and succeeds. The consumed characters
  // are not given back on failure. Ending the run at the end of the text sets
  // ended. Returns true when not failed. When not good at the start: sets
  // failed and does nothing else.
  bool extractNumber(double& value);

  // Opens one level of array or object nesting. Beyond `maxJsonNesting`
  // levels: false, and the cursor stays failed for good (even across
  // `clear`), so that the whole document fails.
  bool enterNesting();
  // Closes the level opened by the last successful `enterNesting`.
  void leaveNesting() { --depth_; }

 private:
  static bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  }

  std::string_view text_;
  std::size_t position_ = 0;
  std::size_t depth_ = 0;
  bool failed_ = false;
  bool ended_ = false;
  bool tooDeep_ = false;
};

}  // namespace corvane::reference
