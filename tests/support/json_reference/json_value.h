#pragma once
// The reference JSON reader: the rules of the program's reader (json/)
// carried out a second time, by code that shares nothing with json/ and is
// written for clarity before speed; every value, array, object and text has
// an allocation of its own. It accepts exactly the texts the program's reader
// accepts and builds the same values, so the differential tests (tests/json)
// and the JSON fuzz target hold the program's reader to it, and a fault on
// either side shows as a difference; json_parse_bench measures both. Nothing
// in the program uses it. This file: the model.
//
// The in-memory model of a parsed JSON document: values of six kinds,
// arrays and objects that own their values. Documents are built only by the
// reader (the `parse` operations, whose rules live in json_reader.cpp beside
// this file) and are read-only afterwards; there is no writer.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace corvane::reference {

class JsonCursor;
class JsonArray;
class JsonObject;

// The numbers are fixed: the reader and every query compare against them.
enum class JsonKind : std::int32_t {
  Number = 0,
  String = 1,
  Bool = 2,
  Null = 3,
  Array = 4,
  Object = 5,
  Unset = 6,  // created by the reader and not (yet) given a form
};

// One value. It owns its text, array or object and frees it when destroyed.
// The accessors never read another kind's payload: asked for a kind the value
// does not have, they answer a fixed neutral result (0, false, an empty text,
// an empty array, an empty object) that stays valid for the whole run.
class JsonValue {
 public:
  // A value of kind `JsonKind::Unset`.
  JsonValue() = default;
  ~JsonValue();
  JsonValue(const JsonValue&) = delete;
  JsonValue& operator=(const JsonValue&) = delete;

  JsonKind kind() const { return kind_; }

  // The number of a `JsonKind::Number`; 0 for any other kind.
  double asNumber() const;
  // The bytes of a `JsonKind::String`, escapes resolved; empty for any other
  // kind. Valid as long as this value.
  const std::string& asString() const;
  // The flag of a `JsonKind::Bool`; false for any other kind.
  bool asBool() const;
  // The array of a `JsonKind::Array`; an empty array for any other kind.
  // Valid as long as this value.
  const JsonArray& asArray() const;
  // The object of a `JsonKind::Object`; an empty object for any other kind.
  // Valid as long as this value.
  const JsonObject& asObject() const;

  // Reads one value of any form (string, number, true, false, null, array,
  // object, tried in this order) at the cursor. On success the value has its
  // kind and payload; on failure it is `JsonKind::Unset`. Either way the
  // cursor is left where reading stopped; characters consumed by a failed
  // form are not given back. Whatever the value held before is dropped.
  bool parse(JsonCursor& cursor);

 private:
  JsonKind kind_ = JsonKind::Unset;
  std::variant<std::monostate, double, bool, std::string, std::unique_ptr<JsonArray>,
               std::unique_ptr<JsonObject>>
      payload_;
};

// A sequence of values in document order; destroying it destroys them.
class JsonArray {
 public:
  JsonArray() = default;
  ~JsonArray();
  JsonArray(const JsonArray&) = delete;
  JsonArray& operator=(const JsonArray&) = delete;

  std::size_t size() const { return values_.size(); }

  // The element at `index`, owned by the array and valid as long as it.
  // Throws std::out_of_range when `index >= size()`: callers check the size
  // first and never let the exception leave their module.
  const JsonValue& at(std::size_t index) const;

  // Reads "[", then values separated by ",", then "]". An array may be empty
  // and may end with a comma; an element that cannot be read ends the list,
  // and the array still succeeds when "]" follows where that element's reader
  // gave up. On failure the array is left empty and the cursor where reading
  // stopped. Arrays and objects nested deeper than `maxJsonNesting` fail the
  // whole document.
  bool parse(JsonCursor& cursor);

 private:
  std::vector<std::unique_ptr<JsonValue>> values_;
};

// Members by key. Keys are byte strings compared byte by byte (exact and
// case-sensitive), unique, kept in ascending byte order with a prefix first.
// Destroying the object destroys every value in it.
class JsonObject {
 public:
  JsonObject() = default;
  ~JsonObject();
  JsonObject(const JsonObject&) = delete;
  JsonObject& operator=(const JsonObject&) = delete;

  // True when `key` is present and its value has exactly `kind`; there is
  // no conversion between kinds.
  bool has(const std::string& key, JsonKind kind) const;

  // The value under `key`, owned by the object and valid as long as it. For
  // an absent key: a shared immutable value of kind `JsonKind::Unset`.
  const JsonValue& get(const std::string& key) const;

  // Number of members.
  std::size_t size() const { return members_.size(); }

  // The keys in ascending byte order.
  std::vector<std::string> keys() const;

  // Reads "{", then members `"key" : value` separated by ",", then "}". "{}"
  // (white space allowed inside) is an empty object; a comma before "}"
  // fails. Keys are read like any string, escapes resolved. A member whose
  // value cannot be read is dropped and
  // ends the list; the object still succeeds when "}" follows where the value
  // reader gave up. A repeated key keeps its last value. On failure the object
  // is left empty and the cursor where reading stopped. Arrays and objects
  // nested deeper than `maxJsonNesting` fail the whole document.
  bool parse(JsonCursor& cursor);

  // Parses a whole document whose top level must be an object, as above;
  // nothing after the closing brace is read. Does not keep `text`.
  bool parse(std::string_view text);

 private:
  std::map<std::string, std::unique_ptr<JsonValue>> members_;
};

}  // namespace corvane::reference
