#pragma once
// The in-memory model of a parsed JSON document: values of six kinds, and
// the arrays and objects that hold them. Documents are built only by the
// reader (`JsonObject::parse`; the rules of the text are in
// json/json_reader.h) and are read-only afterwards; there is no writer.
//
// A parsed document is its root `JsonObject`, which owns every value, array,
// object and text below it in one arena: they stay valid, unchanged, as long
// as the root lives and is not parsed again, and go all at once when it goes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_arena.h"

namespace corvane {

class JsonArray;
class JsonObject;
class JsonReader;
struct JsonMember;

// The numbers are fixed: the reader and every query compare against them.
enum class JsonKind : std::int32_t {
  Number = 0,
  String = 1,
  Bool = 2,
  Null = 3,
  Array = 4,
  Object = 5,
  Unset = 6,  // no value: what an object gives for a key it does not have
};

// One value, as a small handle into its document: a copy is the same value,
// valid as long as the document. The accessors never read another kind's
// payload: asked for a kind the value does not have, they answer a fixed
// neutral result (0, false, an empty text, an empty array, an empty object)
// that stays valid for the whole run.
class JsonValue {
 public:
  // A value of kind `JsonKind::Unset`.
  constexpr JsonValue() = default;

  JsonKind kind() const {
    // Tags of the other kinds lie above every number's bits (see bits_);
    // below them the difference wraps around to a large number.
    const std::uint64_t kind = (bits_ >> payloadBits) - tagBase;
    return kind - 1 < 6 ? static_cast<JsonKind>(kind) : JsonKind::Number;
  }

  // The number of a `JsonKind::Number`; 0 for any other kind.
  double asNumber() const;
  // The bytes of a `JsonKind::String`, escapes resolved; empty for any other
  // kind. Valid as long as the document.
  std::string_view asString() const;
  // The flag of a `JsonKind::Bool`; false for any other kind.
  bool asBool() const { return bits_ == tagged(JsonKind::Bool, 1); }
  // The array of a `JsonKind::Array`; an empty array for any other kind.
  // Valid as long as the document.
  const JsonArray& asArray() const;
  // The object of a `JsonKind::Object`; an empty object for any other kind.
  // Valid as long as the document.
  const JsonObject& asObject() const;

 private:
  friend class JsonReader;

  // A value is eight bytes: a number is its double's bits, and every other
  // kind is a pattern that no number the reader makes can have (a NaN),
  // tagged with the kind in its top 16 bits and carrying a payload below:
  // the flag of a Bool, the address of an array's or object's head, the
  // address of a text's 32-bit length and bytes (0 for an empty text).
  static constexpr int payloadBits = 48;
  static constexpr std::uint64_t payloadMask = (std::uint64_t{1} << payloadBits) - 1;
  static constexpr std::uint64_t tagBase = 0xFFF8;
  static constexpr std::uint64_t tagged(JsonKind kind, std::uint64_t payload) {
    return ((tagBase + static_cast<std::uint64_t>(kind)) << payloadBits) | payload;
  }
  // The address in the payload.
  const void* address() const;

  std::uint64_t bits_ = tagged(JsonKind::Unset, 0);
};

// A sequence of values in document order.
class JsonArray {
 public:
  // An empty array.
  constexpr JsonArray() = default;
  JsonArray(const JsonArray&) = delete;
  JsonArray& operator=(const JsonArray&) = delete;

  std::size_t size() const { return size_; }

  // The element at `index`, valid as long as the document. Throws
  // std::out_of_range when `index >= size()`: callers check the size first
  // and never let the exception leave their module.
  const JsonValue& at(std::size_t index) const;

 private:
  friend class JsonReader;
  constexpr JsonArray(const JsonValue* values, std::size_t size) : values_(values), size_(size) {}

  const JsonValue* values_ = nullptr;
  std::size_t size_ = 0;
};

// Members by key. Keys are byte strings compared byte by byte (exact and
// case-sensitive), unique, kept in ascending byte order with a prefix first.
class JsonObject {
 public:
  // An empty object, holding no document.
  JsonObject() = default;
  ~JsonObject();
  JsonObject(const JsonObject&) = delete;
  JsonObject& operator=(const JsonObject&) = delete;

  // True when `key` is present and its value has exactly `kind`; there is
  // no conversion between kinds.
  bool has(std::string_view key, JsonKind kind) const;

  // The value under `key`, valid as long as the document. For an absent
  // key: a shared immutable value of kind `JsonKind::Unset`.
  const JsonValue& get(std::string_view key) const;

  // Number of members.
  std::size_t size() const { return size_; }

  // The keys in ascending byte order.
  std::vector<std::string> keys() const;

  // Parses a whole document, whose top level must be an object, into this
  // object, which then owns it (json/json_reader.h has the rules and the
  // limits). True when the document was read. On failure the object is left
  // empty. Either way whatever the object held before is gone, and nothing
  // after the closing brace of the top level is read. Does not keep `text`.
  // Throws std::bad_alloc when memory runs out (the object is then empty).
  bool parse(std::string_view text);

 private:
  friend class JsonReader;
  // The member with `key`, or null.
  const JsonMember* find(std::string_view key) const;

  const JsonMember* members_ = nullptr;
  std::size_t size_ = 0;
  // Only the root of a document holds its arena; objects inside a document
  // hold an empty one.
  JsonArena arena_;
};

// One member of an object, as the reader stores it.
struct JsonMember {
  std::string_view key;
  JsonValue value;
};

}  // namespace corvane
