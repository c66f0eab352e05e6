// The reader's rules: the literal matcher, the string reader, and the value,
// array and object readers of the model's types.

#include "json/json_reader.h"

#include <utility>

namespace corvane {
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
  if (!matchLiteral(cursor, "\"")) return false;
  while (cursor.good()) {
    // Plain bytes are taken in runs up to the next quotation mark or
    // backslash; that is what reading them one at a time would give.
    const std::string_view rest = cursor.remaining();
    std::size_t run = 0;
    while (run < rest.size() && rest[run] != '"' && rest[run] != '\\') ++run;
    out.append(rest.data(), run);
    cursor.advance(run);

    char c = 0;
    if (!cursor.get(c)) return false;
    if (c == '"') return true;
    if (!cursor.get(c)) return false;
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
  kind_ = JsonKind::Unset;
  payload_ = std::monostate();

  std::string text;
  if (readJsonString(cursor, text)) {
    payload_ = std::move(text);
    kind_ = JsonKind::String;
    return true;
  }

  cursor.skipWhitespace();
  double number = 0;
  if (cursor.extractNumber(number)) {
    payload_ = number;
    kind_ = JsonKind::Number;
    return true;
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
  if (!matchLiteral(cursor, "[") || !cursor.enterNesting()) return false;
  for (;;) {
    auto value = std::make_unique<JsonValue>();
    if (!value->parse(cursor)) break;
    values_.push_back(std::move(value));
    if (!matchLiteral(cursor, ",")) break;
  }
  cursor.leaveNesting();
  if (matchLiteral(cursor, "]")) return true;
  values_.clear();
  return false;
}

bool JsonObject::parse(JsonCursor& cursor) {
  members_.clear();
  if (!matchLiteral(cursor, "{") || !cursor.enterNesting()) return false;
  bool closable = true;
  for (;;) {
    // A key that cannot be read, or no colon after it, fails the object
    // without looking for its closing brace.
    std::string key;
    if (!readJsonString(cursor, key) || !matchLiteral(cursor, ":")) {
      closable = false;
      break;
    }
    auto value = std::make_unique<JsonValue>();
    if (!value->parse(cursor)) break;
    members_.insert_or_assign(std::move(key), std::move(value));
    if (!matchLiteral(cursor, ",")) break;
  }
  cursor.leaveNesting();
  if (closable && matchLiteral(cursor, "}")) return true;
  members_.clear();
  return false;
}

bool JsonObject::parse(std::string_view text) {
  JsonCursor cursor(text);
  return parse(cursor);
}

}  // namespace corvane
