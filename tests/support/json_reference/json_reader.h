#pragma once
// The reference JSON reader: the rules of the program's reader (json/)
// carried out a second time, by code that shares nothing with json/ and is
// written for clarity before speed; every value, array, object and text has
// an allocation of its own. It accepts exactly the texts the program's reader
// accepts and builds the same values, so the differential tests (tests/json)
// and the JSON fuzz target hold the program's reader to it, and a fault on
// either side shows as a difference; json_parse_bench measures both. Nothing
// in the program uses it. This file: the token readers.
//
// The token readers of the JSON reader: a literal matcher and a string
// reader, both over a `JsonCursor`. The value, array and object readers are
// `JsonValue::parse`, `JsonArray::parse` and `JsonObject::parse`.

#include <string>
#include <string_view>

#include "tests/support/json_reference/json_cursor.h"
#include "tests/support/json_reference/json_value.h"

namespace corvane::reference {

// Skips white space, then consumes the characters of `literal` one by one.
// True when all of them were found. On a mismatch the one differing
// character is put back and the characters matched before it stay consumed;
// at the end of the text, or when the cursor is not good, false.
bool matchLiteral(JsonCursor& cursor, std::string_view literal);

// Reads a quoted string after optional white space and appends its content
// to `out`. Escapes \" \/ \\ \b \f \n \r \t become their byte. \u with four
// hexadecimal digits (either case) becomes that character in UTF-8: a
// surrogate pair written as two such escapes gives one four-byte character,
// a surrogate that is not half of a pair gives U+FFFD (EF BF BD), and \u0000
// gives a zero byte inside the text. A backslash before any other character,
// and \u without four hexadecimal digits after it, is kept together with that
// character, and what follows is read as usual. Every other byte, control
// characters and bytes above 0x7F included, is taken as it is; nothing
// checks that the result is valid UTF-8. False when no quotation mark comes
// next (nothing appended, nothing consumed but white space) or when the text
// ends before the closing quotation mark (the part read so far stays
// appended; the caller discards it).
bool readJsonString(JsonCursor& cursor, std::string& out);

}  // namespace corvane::reference
