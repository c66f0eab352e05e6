#pragma once
// The streaming JSON reader: fed a document chunk by chunk as it arrives,
// it reports its values to a `JsonEvents` consumer (json/json_events.h) and
// builds nothing. Its rules, decisions and stopping point are exactly those
// of the document reader (json/json_reader.h): the same texts succeed, the
// same values stand, the same bytes are consumed, however the text is cut
// into chunks. It keeps only the state of the values it is in: the open
// containers, and a string, number or literal that a chunk boundary cut.
//
// Bounds keep that state small whatever the input, and each fails the whole
// document (every open container is abandoned) where it is passed: nesting
// deeper than `maxJsonNesting`, as the document reader fails it; a number
// longer than `maxJsonNumberBytes`, which the document reader would still
// read; a string or key longer than the consumer's bound (by default
// `maxJsonTextBytes`, as in the document reader). Besides the open
// containers, the reader holds at most one such string or number, and its
// buffers are kept from one value and one document to the next.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_events.h"
#include "json/json_reader.h"

namespace corvane {

// Longest run of characters read as one number (sign, digits, point and
// exponent together). No number a peer sends comes near it; a longer run
// fails the document, so that a number cut by chunk boundaries is never
// held beyond this many bytes. consumed() then counts up to the number's
// first byte.
constexpr std::size_t maxJsonNumberBytes = 64 * 1024;

class JsonEventReader {
 public:
  enum class State {
    Reading,  // wants more text (or `finish`)
    Read,     // the top-level object closed: the document stands
    Failed,   // the document failed
  };

  // Reports to `events`, which must outlive the reader. The text must start
  // with the document (white space may come first). A string or key whose
  // bytes, escapes resolved, pass `maxTextBytes` fails the document as soon
  // as it does; consumed() then counts up to just after its opening
  // quotation mark, as the document reader counts a text too long.
  explicit JsonEventReader(JsonEvents& events, std::size_t maxTextBytes = maxJsonTextBytes);

  // Takes the next bytes of the text and reports what they complete.
  // Returns how many it took: all of them while the state stays Reading;
  // once the document is Read or Failed, the rest is not taken (nothing
  // after the top-level object is read). Does nothing and returns 0 once
  // Read or Failed. Never blocks; `bytes` need not outlive the call.
  // Strings that lie whole in `bytes` with no escape are reported as views
  // into `bytes`; others are reported from the reader's own buffer.
  std::size_t feed(std::string_view bytes);

  // The text has ended: decides what waited for the next byte (a number,
  // a partial literal) as the end of the text decides it. Afterwards the
  // state is Read or Failed.
  void finish();

  State state() const { return state_; }

  // Bytes consumed from the start of the text, counted as the document
  // reader's `consumed` counts them (a failed document included, once
  // finished or failed); where one of the bounds above failed it, as that
  // bound says.
  std::size_t consumed() const { return consumed_; }

  // Makes the reader new again for another text, keeping its memory.
  void reset();

 private:
  // Where the reader stands: before the document, or in the innermost open
  // container, at the point of the rules that the next byte meets.
  enum class Place : std::uint8_t {
    BeforeDocument,
    ArrayValue,        // an element may come
    ArrayAfterValue,   // "," or "]"
    ArrayAfterFailed,  // an element failed: "]" or the array fails
    ArrayRetry,        // an element failed as an array: "{" tries an object
    ObjectOpen,        // "}" or a key
    ObjectKey,         // a key
    ObjectColon,       // ":" after a key
    ObjectValue,       // a member's value
    ObjectAfterValue,  // "," or "}"
    ObjectAfterFailed,  // a value failed: "}" or the object fails
    ObjectRetry,       // a value failed as an array: "{" tries an object
  };
  // A value that the end of a chunk cut.
  enum class Partial : std::uint8_t { None, Text, Key, Number, Literal };
  // How far a number's characters have come, by the shape the number
  // reader takes.
  enum class NumberPhase : std::uint8_t { Start, Sign, Integer, Fraction, ExponentMark, ExponentSign, Exponent };

  static bool inArray(Place place) { return place >= Place::ArrayValue && place <= Place::ArrayRetry; }
  const char* run(const char* p, const char* end);
  const char* resume(const char* p, const char* end);
  const char* readElements(const char* p, const char* end);
  const char* readMembers(const char* p, const char* end);
  bool readWholeValue(const char*& p, const char* end);
  const char* readValue(const char* p, const char* end);
  const char* readText(const char* p, const char* stop, const char* end, Partial kind);
  const char* continueText(const char* p, const char* end);
  const char* resumeEscape(const char* p, const char* end);
  const char* readNumber(const char* p, const char* end);
  const char* continueNumber(const char* p, const char* end);
  const char* startLiteral(const char* p, const char* end);
  const char* continueLiteral(const char* p, const char* end);
  bool extendsNumber(char c);
  void reportNumber(double value);
  void reportText(Partial kind, std::string_view text);
  bool appendText(const char* bytes, std::size_t count);
  void reserveText(std::size_t extra) {
    if (textCapacity_ - textSize_ < extra) growText(extra);
  }
  void growText(std::size_t extra);
  void open(Place place, const char* p);
  void close(const char* p);
  void abandon(const char* p);
  void slotStood();
  void slotFailed();
  void failDocument(std::size_t position);
  std::size_t position(const char* p) const { return base_ + static_cast<std::size_t>(p - chunk_); }

  JsonEvents& events_;
  const std::size_t maxTextBytes_;
  State state_ = State::Reading;
  Place place_ = Place::BeforeDocument;
  Partial partial_ = Partial::None;
  // The places of the containers around the innermost one, outermost first.
  std::vector<Place> enclosing_;
  std::size_t consumed_ = 0;
  // The chunk being fed, and the position of its first byte in the text.
  const char* chunk_ = nullptr;
  std::size_t base_ = 0;

  // A string or key taken apart by a chunk boundary or an escape: its bytes
  // so far, escapes resolved, and where it began.
  std::unique_ptr<char[]> text_;
  std::size_t textCapacity_ = 0;
  std::size_t textSize_ = 0;
  std::size_t textStart_ = 0;
  // An escape that the end of a chunk cut before it was decided: its bytes
  // from the backslash (at most a surrogate pair, two escapes).
  char escape_[12] = {};
  std::size_t escapeSize_ = 0;

  // A number cut by a chunk boundary: its characters so far, its shape, and
  // where it began.
  std::string number_;
  NumberPhase numberPhase_ = NumberPhase::Start;
  bool numberHasDigit_ = false;
  std::size_t numberStart_ = 0;

  // The literal being matched (true, false, null; then "[" and "{" tried
  // where they stopped) and how many of its characters matched.
  std::uint8_t literal_ = 0;
  std::uint8_t literalMatched_ = 0;
};

}  // namespace corvane
