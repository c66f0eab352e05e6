#pragma once
// The token readers of the JSON reader: a literal matcher and a string
// reader, both over a `JsonCursor`. The value, array and object readers are
// `JsonValue::parse`, `JsonArray::parse` and `JsonObject::parse`.

#include <string>
#include <string_view>

#include "json/json_cursor.h"
#include "json/json_value.h"

namespace corvane {

// Skips white space, then consumes the characters of `literal` one by one.
// True when all of them were found. On a mismatch the one differing
// character is put back and the characters matched before it stay consumed;
// at the end of the text, or when the cursor is not good, false.
bool matchLiteral(JsonCursor& cursor, std::string_view literal);

// Reads a quoted string after optional white space and appends its content
// to `out`. Escapes \" \/ \\ \b \f \n \r \t become their byte; a backslash
// before any other character, u included, is kept together with that
// character (no \u decoding). Every other byte, control characters and
// bytes above 0x7F included, is taken as it is. False when no quotation mark
// comes next (nothing appended, nothing consumed but white space) or when the
// text ends before the closing quotation mark (the part read so far stays
// appended; the caller discards it).
bool readJsonString(JsonCursor& cursor, std::string& out);

}  // namespace corvane
