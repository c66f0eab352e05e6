#pragma once
// What the streaming JSON reader (json/json_event_reader.h) tells the code
// that consumes a document as it arrives: the values it finds, in text
// order, without any document being built. A consumer keeps what it needs
// of them and nothing else.
//
// The reader follows the rules of json/json_reader.h exactly, and those
// rules let a value that has begun still fail: an array or object that
// does not close fails, and a failed array is tried again as an object from
// where it stopped. So a container is reported when it opens and, later,
// either closed (it stands) or abandoned (everything reported inside it is
// void). The events of one document follow this grammar:
//
//   document  := beginObject members (endContainer | abandonContainer)
//   members   := { key [value] }
//   elements  := { value }
//   value     := scalar
//              | beginArray elements endContainer
//              | beginArray elements abandonContainer [retried]
//              | beginObject members (endContainer | abandonContainer)
//   retried   := beginObject members (endContainer | abandonContainer)
//   scalar    := string | number | boolean | null
//
// - A value slot (an array element, or a member after its key) gets at
//   most one value that stands: after an abandoned array, the object tried
//   in its place (when a "{" follows where the array stopped) fills the same
//   slot. A slot whose value failed simply gets no standing value: a key
//   followed by no standing value before the next key, `endContainer` or
//   `abandonContainer` is a member that was dropped.
// - Only values that were read are reported: a number, literal or string
//   that fails is not reported at all (what it consumed stays consumed).
// - A repeated key is reported each time; the last standing one is the one
//   the document keeps.
// - Texts (keys and strings) are whole and their escapes resolved; the
//   view is valid only during the call.

#include <string_view>

namespace corvane {

class JsonEvents {
 public:
  virtual ~JsonEvents() = default;

  // An object or array opened ("{" or "[" consumed).
  virtual void beginObject() = 0;
  virtual void beginArray() = 0;
  // The innermost open container closed and stands.
  virtual void endContainer() = 0;
  // The innermost open container failed: it and everything reported
  // inside it are void, as if never reported. Its slot is open again.
  virtual void abandonContainer() = 0;

  // A member's key, in the innermost open object.
  virtual void key(std::string_view text) = 0;

  // Scalar values that were read.
  virtual void string(std::string_view text) = 0;
  virtual void number(double value) = 0;
  virtual void boolean(bool value) = 0;
  virtual void null() = 0;
};

}  // namespace corvane
