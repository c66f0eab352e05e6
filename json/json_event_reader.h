#pragma once
// The streaming JSON reader: fed a document chunk by chunk as it arrives,
// it reports its values to a `JsonEvents` consumer (json/json_events.h) and
// builds nothing. Its rules, decisions and stopping point are exactly those
// of the document reader (json/json_reader.h): the same texts succeed, the
// same values stand, the same bytes are consumed, however the text is cut
// into chunks. It keeps only the state of the values it is in: the open
// containers, and a string, number or literal that a chunk boundary cut.

#include <cstddef>
#include <string_view>

#include "json/json_events.h"

namespace corvane {

class JsonEventReader {
 public:
  enum class State {
    Reading,  // wants more text (or `finish`)
    Read,     // the top-level object closed: the document stands
    Failed,   // the document failed
  };

  // Reports to `events`, which must outlive the reader. The text must start
  // with the document (white space may come first).
  explicit JsonEventReader(JsonEvents& events);

  // Takes the next bytes of the text and reports what they complete.
  // Returns how many it took: all of them while the state stays Reading;
  // once the document is Read or Failed, the rest is not taken (nothing
  // after the top-level object is read). Does nothing once Read or Failed.
  std::size_t feed(std::string_view bytes);

  // The text has ended: decides what waited for the next byte (a number,
  // a partial literal) as the end of the text decides it. Afterwards the
  // state is Read or Failed.
  void finish();

  State state() const;

  // Bytes consumed from the start of the text, counted as the document
  // reader's `consumed` counts them (a failed document included, once
  // finished or failed).
  std::size_t consumed() const;

  // Makes the reader new again for another text, keeping its memory.
  void reset();
};

}  // namespace corvane
