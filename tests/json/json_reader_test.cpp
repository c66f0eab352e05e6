#include "json/json_reader.h"

#include <gtest/gtest.h>

#include <cctype>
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
      return '"' + std::string(value.asString()) + '"';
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

// Four hexadecimal digits as a number; on anything else the stream goes
// back to where it was and the result is -1.
long readHex(std::istream& in) {
  const std::streampos start = in.tellg();
  std::string digits;
  for (int i = 0; i < 4; ++i) {
    const int c = in.get();
    if (c == std::char_traits<char>::eof() || !std::isxdigit(c)) {
      in.clear();
      in.seekg(start);
      return -1;
    }
    digits += static_cast<char>(c);
  }
  return std::stol(digits, nullptr, 16);
}

void appendUtf8(std::string& out, unsigned long code) {
  const int continuations = code < 0x80 ? 0 : code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
  const unsigned long leadMarks[] = {0x00, 0xC0, 0xE0, 0xF0};
  out += static_cast<char>(leadMarks[continuations] | (code >> (6 * continuations)));
  for (int i = continuations - 1; i >= 0; --i) out += static_cast<char>(0x80 | ((code >> (6 * i)) & 0x3F));
}

// After a backslash and "u": the character of the escape and of a second
// half that completes a surrogate pair. False, consuming nothing, when no
// four hexadecimal digits follow.
bool readUnicode(std::istream& in, std::string& out) {
  const long unit = readHex(in);
  if (unit < 0) return false;
  unsigned long code = static_cast<unsigned long>(unit);
  if (unit >= 0xDC00 && unit <= 0xDFFF) {
    code = 0xFFFD;
  } else if (unit >= 0xD800 && unit <= 0xDBFF) {
    code = 0xFFFD;
    const std::streampos afterHigh = in.tellg();
    if (in.get() == '\\' && in.get() == 'u') {
      const long low = readHex(in);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code = 0x10000 + ((static_cast<unsigned long>(unit) - 0xD800) << 10) + (static_cast<unsigned long>(low) - 0xDC00);
      }
    }
    if (code == 0xFFFD) {
      in.clear();
      in.seekg(afterHigh);
    }
  }
  appendUtf8(out, code);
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
    if (c == 'u' && readUnicode(in, out)) continue;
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
  if (matchLiteral(in, "}")) {
    out = "{}";
    return true;
  }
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
      "{}", "\"\\u00e9\"", "\"\\ud83d\\ude00\"", "\\ud83d", "\\uDE00", "\\u0000", "\\u12", "\\u", "7f",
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

    JsonObject object;
    std::size_t stop = 0;
    const bool actualAccepted = readJsonDocument(text, object, stop);
    if (actualAccepted != expectedAccepted || stop != expectedStop ||
        (actualAccepted && describe(object) != expected)) {
      ADD_FAILURE() << "text: " << text << "\nreference: " << expectedAccepted << " stop " << expectedStop << " "
                    << expected << "\nreader: " << actualAccepted << " stop " << stop << " " << describe(object);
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
      {R"({})", true, "{}"},
      {" { \n} ", true, "{}"},
      {R"({,})", false, "{}"},
      {R"({"a":{}})", true, R"({"a":{}})"},
      {R"({"a":{},"b":1})", true, R"({"a":{},"b":1})"},
      {R"({"build":1,"props":{ },"torrents":[[]]})", true, R"({"build":1,"props":{},"torrents":[[]]})"},
      {R"({"a":[{},{},1]})", true, R"({"a":[{},{},1]})"},
      {R"({"a":{"b":{}},"c":[{}]})", true, R"({"a":{"b":{}},"c":[{}]})"},
      {R"({"a":{},})", false, "{}"},
      {R"({"a":{,}})", false, "{}"},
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
      {R"({"a":-true})", true, R"({"a":true})"},
      {R"({"a":tfalse,"b":fnull,"c":t null,"d":n[1],"e":- {"x":1}})", true,
       R"({"a":false,"b":null,"c":null,"d":[1],"e":{"x":1}})"},
      {R"({"a":[1 {"b":2}})", true, R"({"a":{"b":2}})"},
      {R"({"a":nul})", true, "{}"},
      {R"({"a":"x","b")", false, "{}"},
      {R"({"a":"x" , "b" : [ ] , "c" : { } })", true, R"({"a":"x","b":[],"c":{}})"},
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
      {R"({"a":"\u0041"})", true, R"({"a":"A"})"},
      {R"({"caf\u00e9":"\u00e9t\u00C9"})", true, "{\"caf\xc3\xa9\":\"\xc3\xa9t\xc3\x89\"}"},
      {R"({"a":"\u12"})", true, R"({"a":"\u12"})"},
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
  JsonObject object;
  std::size_t stop = 0;
  ASSERT_TRUE(readJsonDocument(R"({"a":1} rest)", object, stop));
  EXPECT_EQ(stop, 7u);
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
  // An empty object counts as a level like any other.
  const auto emptyObjectAtLevel = [](std::size_t level) {
    std::string text;
    for (std::size_t i = 1; i < level; ++i) text += "{\"k\":";
    return text + "{}" + std::string(level - 1, '}');
  };
  JsonObject deepest;
  ASSERT_TRUE(deepest.parse(emptyObjectAtLevel(maxJsonNesting)));
  const JsonObject* inner = &deepest;
  for (std::size_t level = 1; level < maxJsonNesting; ++level) inner = &inner->get("k").asObject();
  EXPECT_EQ(inner->size(), 0u);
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

TEST(JsonObjectParse, DecodesUnicodeEscapesToUtf8) {
  struct Row {
    std::string text;  // between the quotation marks
    std::string bytes;
  };
  const Row rows[] = {
      {R"(Caf\u00e9.mkv)", "Caf\xc3\xa9.mkv"},
      {R"(\u0041\u007f)", "A\x7f"},
      {R"(\u0080\u07FF)", "\xc2\x80\xdf\xbf"},
      {R"(\u0800\u20ac\uFFFF)", "\xe0\xa0\x80\xe2\x82\xac\xef\xbf\xbf"},
      {R"(\u002f\u005C\u0022)", "/\\\""},
      // Surrogate pairs: one four-byte character each.
      {R"(\ud83d\ude00)", "\xf0\x9f\x98\x80"},
      {R"(\uD83D\uDE00!)", "\xf0\x9f\x98\x80!"},
      {R"(\ud800\udc00\udbff\udfff)", "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
      // A surrogate that is not half of a pair: U+FFFD, and what follows is
      // read on its own.
      {R"(\ud83dx)", "\xef\xbf\xbdx"},
      {R"(\ud83d)", "\xef\xbf\xbd"},
      {R"(\ude00)", "\xef\xbf\xbd"},
      {R"(\ude00\ud83d)", "\xef\xbf\xbd\xef\xbf\xbd"},
      {R"(\ud83d\ud83d\ude00)", "\xef\xbf\xbd\xf0\x9f\x98\x80"},
      {R"(\ud83d\u00e9)", "\xef\xbf\xbd\xc3\xa9"},
      {R"(\ud83d\n)", "\xef\xbf\xbd\n"},
      {R"(\ud83d\ude0)", "\xef\xbf\xbd\\ude0"},
      {R"(\ud83d\\ude00)", "\xef\xbf\xbd\\ude00"},
      // A zero byte inside the text.
      {R"(a\u0000b)", std::string("a\0b", 3)},
      // No four hexadecimal digits: kept as written, like any unknown escape.
      {R"(\u12G4)", R"(\u12G4)"},
      {R"(\u123)", R"(\u123)"},
      {R"(\u)", R"(\u)"},
      {R"(\u 123)", R"(\u 123)"},
      {R"(\u-123)", R"(\u-123)"},
      {R"(\u12\n)", "\\u12\n"},
      {R"(\u\u0041)", R"(\uA)"},
      {R"(\\u0041)", R"(\u0041)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // The same text as a value, as a key, and as an element.
    const std::string text = '"' + row.text + '"';
    JsonObject object;
    ASSERT_TRUE(object.parse("{\"v\":" + text + "," + text + ":[" + text + "]}"));
    EXPECT_EQ(object.get("v").asString(), row.bytes);
    ASSERT_TRUE(object.has(row.bytes, JsonKind::Array));
    EXPECT_EQ(object.get(row.bytes).asArray().at(0).asString(), row.bytes);
  }
  for (const std::string unfinished : {R"("\u00e9)", R"("\ud83d\ude0)", R"("\u00)", R"("\ud83d\)"}) {
    SCOPED_TRACE(unfinished);
    JsonObject object;
    EXPECT_FALSE(object.parse("{\"v\":" + unfinished));
    EXPECT_FALSE(object.parse("{" + unfinished));
  }
}

TEST(JsonObjectParse, KeepsEveryElementInOrderWhateverTheLength) {
  for (const std::size_t length : {0u, 1u, 31u, 32u, 33u, 64u, 65u, 1000u}) {
    SCOPED_TRACE(length);
    std::string text = "{\"a\":[";
    for (std::size_t i = 0; i < length; ++i) text += std::to_string(i) + ",";
    text += "]}";
    JsonObject object;
    ASSERT_TRUE(object.parse(text));
    const JsonArray& array = object.get("a").asArray();
    ASSERT_EQ(array.size(), length);
    for (std::size_t i = 0; i < length; ++i) EXPECT_EQ(array.at(i).asNumber(), static_cast<double>(i));
  }
}

}  // namespace
}  // namespace corvane
