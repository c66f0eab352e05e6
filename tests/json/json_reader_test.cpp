#include "json/json_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace corvane {
namespace {

std::string describeNumber(double number) {
  std::ostringstream text;
  text << number;
  return text.str();
}

// A value as compact text: numbers as the stream prints them, strings with
// their bytes between quotation marks, members in key order.
std::string describe(const JsonValue& value);

std::string describe(const JsonObject& object) {
  std::string text = "{";
  for (const std::string& key : object.keys()) {
    if (text.size() > 1) text += ',';
    text += '"' + key + "\":" + describe(object.get(key));
  }
  return text + '}';
}

std::string describe(const JsonValue& value) {
  switch (value.kind()) {
    case JsonKind::Number:
      return describeNumber(value.asNumber());
    case JsonKind::String:
      return '"' + value.asString() + '"';
    case JsonKind::Bool:
      return value.asBool() ? "true" : "false";
    case JsonKind::Null:
      return "null";
    case JsonKind::Array: {
      const JsonArray& array = value.asArray();
      std::string text = "[";
      for (std::size_t i = 0; i < array.size(); ++i) {
        if (i > 0) text += ',';
        text += describe(array.at(i));
      }
      return text + ']';
    }
    case JsonKind::Object:
      return describe(value.asObject());
    case JsonKind::Unset:
      break;
  }
  return "unset";
}

// The reader's rules written out once more, plainly, over a real input text
// stream, producing the description of what it read. Used as the reference
// that the reader must agree with on generated texts. No nesting limit: the
// generated texts stay shallow.
namespace reference {

bool matchLiteral(std::istream& in, const std::string& literal) {
  in >> std::ws;
  for (const char expected : literal) {
    if (in.fail() || in.eof()) return false;
    const int c = in.get();
    if (c == std::char_traits<char>::eof()) return false;
    if (c != static_cast<unsigned char>(expected)) {
      in.unget();
      return false;
    }
  }
  return true;
}

bool readString(std::istream& in, std::string& out) {
  if (!matchLiteral(in, "\"")) return false;
  while (!in.fail() && !in.eof()) {
    int c = in.get();
    if (c == std::char_traits<char>::eof()) return false;
    if (c == '"') return true;
    if (c != '\\') {
      out += static_cast<char>(c);
      continue;
    }
    c = in.get();
    if (c == std::char_traits<char>::eof()) return false;
    const std::map<int, char> escapes = {{'"', '"'},  {'/', '/'},  {'\\', '\\'}, {'b', '\b'},
                                         {'f', '\f'}, {'n', '\n'}, {'r', '\r'},   {'t', '\t'}};
    const auto found = escapes.find(c);
    if (found != escapes.end()) {
      out += found->second;
    } else {
      out += '\\';
      out += static_cast<char>(c);
    }
  }
  return false;
}

bool readObject(std::istream& in, std::string& out);

bool readArray(std::istream& in, std::string& out);

bool readValue(std::istream& in, std::string& out) {
  std::string text;
  if (readString(in, text)) {
    out = '"' + text + '"';
    return true;
  }
  in >> std::ws;
  double number = 0;
  in >> number;
  if (!in.fail()) {
    out = describeNumber(number);
    return true;
  }
  in.clear();
  if (matchLiteral(in, "true")) {
    out = "true";
    return true;
  }
  if (matchLiteral(in, "false")) {
    out = "false";
    return true;
  }
  if (matchLiteral(in, "null")) {
    out = "null";
    return true;
  }
  if (in.peek() == '[' && readArray(in, out)) return true;
  return readObject(in, out);
}

bool readArray(std::istream& in, std::string& out) {
  if (!matchLiteral(in, "[")) return false;
  std::vector<std::string> elements;
  for (;;) {
    std::string element;
    if (!readValue(in, element)) break;
    elements.push_back(element);
    if (!matchLiteral(in, ",")) break;
  }
  if (!matchLiteral(in, "]")) return false;
  out = "[";
  for (std::size_t i = 0; i < elements.size(); ++i) out += (i > 0 ? "," : "") + elements[i];
  out += ']';
  return true;
}

bool readObject(std::istream& in, std::string& out) {
  if (!matchLiteral(in, "{")) return false;
  std::map<std::string, std::string> members;
  for (;;) {
    std::string key;
    if (!readString(in, key) || !matchLiteral(in, ":")) return false;
    std::string value;
    if (!readValue(in, value)) break;
    members[key] = value;
    if (!matchLiteral(in, ",")) break;
  }
  if (!matchLiteral(in, "}")) return false;
  out = "{";
  for (const auto& member : members) {
    out += (out.size() > 1 ? ",\"" : "\"") + member.first + "\":" + member.second;
  }
  out += '}';
  return true;
}

}  // namespace reference

TEST(JsonObjectParse, AgreesWithPlainStreamReaderOnGeneratedTexts) {
  const std::vector<std::string> tokens = {
      "{", "}", "{", "}", "[", "]", "[", "]", ":", ":", ",", ",", "\"a\"", "\"b\"", "\"A\"", "\"a\":",
      "\"b\":", "\"x\\\"y\"", "\"\\u0041\"", "\"", "\\", "1", "-", "+", ".", ".5", "1e", "1e5", "-1.5",
      "01", "e", "true", "tru", "false", "fals", "null", "nul", "x", " ", "\n", "\t", "\"\xc3\xa9\"", "1e999",
  };
  std::mt19937 random(4242);
  int accepted = 0;
  for (int n = 0; n < 100000; ++n) {
    std::string text = random() % 8 ? "{\"a\":" : "";
    const int length = static_cast<int>(random() % 14);
    for (int i = 0; i < length; ++i) text += tokens[random() % tokens.size()];
    if (random() % 2) text += "}";

    std::istringstream stream(text);
    std::string expected;
    const bool expectedAccepted = reference::readObject(stream, expected);
    stream.clear();
    const auto expectedStop = static_cast<std::size_t>(static_cast<std::streamoff>(stream.tellg()));

    JsonCursor cursor(text);
    JsonObject object;
    const bool actualAccepted = object.parse(cursor);
    if (actualAccepted != expectedAccepted || cursor.position() != expectedStop ||
        (actualAccepted && describe(object) != expected)) {
      ADD_FAILURE() << "text: " << text << "\nreference: " << expectedAccepted << " stop " << expectedStop << " "
                    << expected << "\nreader: " << actualAccepted << " stop " << cursor.position() << " "
                    << describe(object);
    }
    accepted += actualAccepted ? 1 : 0;
  }
  // The generated texts must exercise both outcomes to mean anything.
  EXPECT_GT(accepted, 1000);
  EXPECT_LT(accepted, 99000);
}

TEST(JsonObjectParse, AcceptsExactlyTheReaderRules) {
  struct Row {
    std::string text;
    bool accepted;
    std::string members;  // a rejected document leaves the object empty: "{}"
  };
  const Row rows[] = {
      {R"({"a":1})", true, R"({"a":1})"},
      {" \t\n{ \"a\" \r: \v1 \f} ", true, R"({"a":1})"},
      {R"({})", false, "{}"},
      {R"({ })", false, "{}"},
      {R"({"a":[]})", true, R"({"a":[]})"},
      {R"({"a":[1,]})", true, R"({"a":[1]})"},
      {R"({"a":[,]})", false, "{}"},
      {R"({"a":1,})", false, "{}"},
      {R"({"a":})", true, "{}"},
      {R"({"a":tru})", true, "{}"},
      {R"({"a":fals})", true, "{}"},
      {R"({"a":-})", true, "{}"},
      {R"({"a":1e})", true, "{}"},
      {R"({"a":1e400})", true, "{}"},
      {R"({"a":[tru]})", true, R"({"a":[]})"},
      {R"({"a":{},"b":1})", true, "{}"},
      {R"({"a":-true})", true, R"({"a":true})"},
      {R"({"a":-x})", false, "{}"},
      {R"({"a":1,"a":2})", true, R"({"a":2})"},
      {R"({"a":1 "b":2})", false, "{}"},
      {R"({"a":1,"b":tru,"c":3})", false, "{}"},
      {R"({"a":[1 2]})", false, "{}"},
      {R"({"a":1.5.3})", false, "{}"},
      {R"({"a" 1})", false, "{}"},
      {R"({a:1})", false, "{}"},
      {R"({"a":+1,"b":01,"c":.5,"d":-2.5e1})", true, R"({"a":1,"b":1,"c":0.5,"d":-25})"},
      {R"({"a":true,"b":false,"c":null})", true, R"({"a":true,"b":false,"c":null})"},
      {R"({"a":[1,"x",[true,[]],{"b":null}]})", true, R"({"a":[1,"x",[true,[]],{"b":null}]})"},
      {R"({"a":"\u0041"})", true, R"({"a":"\u0041"})"},
      {R"({"a":"\"\\\/\b\f\n\r\t\q"})", true, "{\"a\":\"\"\\/\b\f\n\r\t\\q\"}"},
      {R"({"a\"b":1})", true, R"({"a"b":1})"},
      {"{\"a\":\"x\ny\"}", true, "{\"a\":\"x\ny\"}"},
      {"{\"n\":\"caf\xc3\xa9 \xff\"}", true, "{\"n\":\"caf\xc3\xa9 \xff\"}"},
      {R"({"b":1,"B":2,"ab":3,"a":4})", true, R"({"B":2,"a":4,"ab":3,"b":1})"},
      {R"({"a":"abc)", false, "{}"},
      {R"({"a":"abc\)", false, "{}"},
      {R"({"a":1)", false, "{}"},
      {R"({"a":1,"b":[2,3)", false, "{}"},
      {R"({"a":nul)", false, "{}"},
      {R"({"a":1} and then [anything {)", true, R"({"a":1})"},
      {R"({"a":1}})", true, R"({"a":1})"},
      {R"([1])", false, "{}"},
      {R"("a")", false, "{}"},
      {"", false, "{}"},
      {"  \n", false, "{}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    JsonObject object;
    EXPECT_EQ(object.parse(row.text), row.accepted);
    EXPECT_EQ(describe(object), row.members);
  }
}

TEST(JsonObjectParse, StopsReadingAtTheClosingBrace) {
  const std::string text = R"({"a":1} rest)";
  JsonCursor cursor(text);
  JsonObject object;
  ASSERT_TRUE(object.parse(cursor));
  EXPECT_EQ(cursor.remaining(), " rest");
}

// `levels` arrays and objects, alternating, around the innermost `inner`,
// inside a top-level object that counts as the first level.
std::string nested(std::size_t levels, const std::string& inner) {
  std::string open;
  std::string close;
  for (std::size_t level = 1; level < levels; ++level) {
    open += level % 2 ? "[" : "{\"k\":";
    close.insert(0, level % 2 ? "]" : "}");
  }
  return "{\"k\":" + open + inner + close + "}";
}

TEST(JsonObjectParse, FailsWholeDocumentNestedBeyondTheLimit) {
  {
    JsonObject object;
    EXPECT_TRUE(object.parse(nested(maxJsonNesting, "1")));
    EXPECT_EQ(object.size(), 1u);
  }
  {
    JsonObject object;
    EXPECT_FALSE(object.parse(nested(maxJsonNesting + 1, "1")));
    EXPECT_EQ(object.size(), 0u);
  }
  // An empty object fails after its opening brace and is dropped quietly,
  // its brace closing the object around it; one level too deep it fails the
  // document instead.
  const auto emptyObjectAtLevel = [](std::size_t level) {
    std::string text;
    for (std::size_t i = 1; i < level; ++i) text += "{\"k\":";
    return text + "{}" + std::string(level - 2, '}');
  };
  JsonObject quiet;
  EXPECT_TRUE(quiet.parse(emptyObjectAtLevel(maxJsonNesting)));
  JsonObject tooDeep;
  EXPECT_FALSE(tooDeep.parse(emptyObjectAtLevel(maxJsonNesting + 1)));
}

TEST(JsonObjectParse, RejectsHundredThousandOpeningBracketsWithoutExhaustingTheStack) {
  const std::string brackets(100000, '[');
  const std::string objects = [] {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "{\"a\":";
    return text;
  }();
  for (const std::string& text : {"{\"a\":" + brackets, "{\"a\":" + brackets + std::string(100000, ']') + "}",
                                  objects, objects + "1" + std::string(100000, '}')}) {
    JsonObject object;
    EXPECT_FALSE(object.parse(text));
  }
}

TEST(MatchLiteral, KeepsMatchedPrefixAndPutsBackOnlyTheMismatch) {
  JsonCursor cursor("  tru}");
  EXPECT_FALSE(matchLiteral(cursor, "true"));
  EXPECT_EQ(cursor.remaining(), "}");
  EXPECT_TRUE(cursor.good());
  EXPECT_TRUE(matchLiteral(cursor, "}"));

  JsonCursor atEnd(" nul");
  EXPECT_FALSE(matchLiteral(atEnd, "null"));
  EXPECT_TRUE(atEnd.failed());
  EXPECT_TRUE(atEnd.ended());
}

TEST(ReadJsonString, LeavesTextUntouchedWithoutOpeningQuote) {
  JsonCursor cursor("  x\"");
  std::string out = "kept";
  EXPECT_FALSE(readJsonString(cursor, out));
  EXPECT_EQ(out, "kept");
  EXPECT_EQ(cursor.remaining(), "x\"");
}

TEST(ReadJsonString, AppendsContentAndStopsAfterClosingQuote) {
  JsonCursor cursor(R"( "a\tb\u00e9\x" tail)");
  std::string out = ">";
  ASSERT_TRUE(readJsonString(cursor, out));
  EXPECT_EQ(out, ">a\tb\\u00e9\\x");
  EXPECT_EQ(cursor.remaining(), " tail");
}

TEST(JsonValueParse, ReadsEachFormAndLeavesFailedValueUnset) {
  struct Row {
    const char* text;
    JsonKind kind;
    const char* description;
  };
  const Row rows[] = {
      {R"("x")", JsonKind::String, R"("x")"}, {" -4.5 ", JsonKind::Number, "-4.5"},
      {"7", JsonKind::Number, "7"},           {"true", JsonKind::Bool, "true"},
      {"-false", JsonKind::Bool, "false"},    {"null", JsonKind::Null, "null"},
      {"[]", JsonKind::Array, "[]"},          {R"({"a":[]})", JsonKind::Object, R"({"a":[]})"},
      {"{}", JsonKind::Unset, "unset"},       {"nul", JsonKind::Unset, "unset"},
      {"", JsonKind::Unset, "unset"},         {R"("open)", JsonKind::Unset, "unset"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    JsonCursor cursor(row.text);
    JsonValue value;
    EXPECT_EQ(value.parse(cursor), row.kind != JsonKind::Unset);
    EXPECT_EQ(value.kind(), row.kind);
    EXPECT_EQ(describe(value), row.description);
  }
}

TEST(JsonArrayParse, ReadsTopLevelArrayAndEmptiesOnFailure) {
  JsonArray array;
  JsonCursor good(R"([1, "two", [3],])");
  ASSERT_TRUE(array.parse(good));
  EXPECT_EQ(array.size(), 3u);
  EXPECT_EQ(array.at(1).asString(), "two");

  JsonCursor bad("[1, 2");
  EXPECT_FALSE(array.parse(bad));
  EXPECT_EQ(array.size(), 0u);
}

TEST(JsonArrayParse, KeepsEveryElementInOrderWhateverTheLength) {
  for (const std::size_t length : {0u, 1u, 31u, 32u, 33u, 64u, 65u, 1000u}) {
    SCOPED_TRACE(length);
    std::string text = "[";
    for (std::size_t i = 0; i < length; ++i) text += std::to_string(i) + ",";
    text += "]";
    JsonCursor cursor(text);
    JsonArray array;
    ASSERT_TRUE(array.parse(cursor));
    ASSERT_EQ(array.size(), length);
    for (std::size_t i = 0; i < length; ++i) EXPECT_EQ(array.at(i).asNumber(), static_cast<double>(i));
  }
}

}  // namespace
}  // namespace corvane
