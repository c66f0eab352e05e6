#include "json/json_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace corvane {
namespace {

constexpr JsonKind everyKind[] = {JsonKind::Number, JsonKind::String, JsonKind::Bool, JsonKind::Null,
                                  JsonKind::Array,  JsonKind::Object, JsonKind::Unset};

class ParsedDocument : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(document_.parse(R"({"Port":411.9,"name":"hub","on":true,"none":null,
        "list":[5.9,-7.2,"x"],"nested":{"deeper":{"list":[[1],{"k":"v"}]}}})"));
  }
  JsonObject document_;
};

TEST_F(ParsedDocument, HasAnswersOnlyForTheExactKeyAndKind) {
  EXPECT_TRUE(document_.has("Port", JsonKind::Number));
  EXPECT_FALSE(document_.has("port", JsonKind::Number));
  EXPECT_FALSE(document_.has("PORT", JsonKind::Number));
  EXPECT_FALSE(document_.has("Port", JsonKind::String));
  EXPECT_FALSE(document_.has("absent", JsonKind::Unset));
  EXPECT_TRUE(document_.has("nested", JsonKind::Object));
  EXPECT_TRUE(document_.get("nested").asObject().get("deeper").asObject().has("list", JsonKind::Array));
}

TEST_F(ParsedDocument, NullAnswersOnlyToNullKind) {
  for (const JsonKind kind : everyKind) {
    SCOPED_TRACE(static_cast<int>(kind));
    EXPECT_EQ(document_.has("none", kind), kind == JsonKind::Null);
  }
}

TEST_F(ParsedDocument, AccessorsOfAnotherKindGiveNeutralResults) {
  for (const char* key : {"Port", "name", "on", "none", "list", "nested", "absent"}) {
    SCOPED_TRACE(key);
    const JsonValue& value = document_.get(key);
    const JsonKind kind = value.kind();
    if (kind != JsonKind::Number) {
      EXPECT_EQ(value.asNumber(), 0.0);
    }
    if (kind != JsonKind::String) {
      EXPECT_EQ(value.asString(), "");
    }
    if (kind != JsonKind::Bool) {
      EXPECT_FALSE(value.asBool());
    }
    if (kind != JsonKind::Array) {
      EXPECT_EQ(value.asArray().size(), 0u);
    }
    if (kind != JsonKind::Object) {
      EXPECT_EQ(value.asObject().size(), 0u);
    }
  }
  EXPECT_EQ(document_.get("absent").kind(), JsonKind::Unset);
  EXPECT_EQ(document_.get("name").asString(), "hub");
  EXPECT_TRUE(document_.get("on").asBool());
}

TEST_F(ParsedDocument, AtThrowsOutOfRangeAtTheSize) {
  const JsonArray& list = document_.get("list").asArray();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list.at(2).asString(), "x");
  EXPECT_THROW(list.at(list.size()), std::out_of_range);
  EXPECT_THROW(list.at(static_cast<std::size_t>(-1)), std::out_of_range);
}

TEST_F(ParsedDocument, NumbersConvertToIntegersByTruncationTowardZero) {
  const JsonArray& list = document_.get("list").asArray();
  EXPECT_EQ(static_cast<std::int32_t>(list.at(0).asNumber()), 5);
  EXPECT_EQ(static_cast<std::int32_t>(list.at(1).asNumber()), -7);
  EXPECT_EQ(static_cast<std::int32_t>(document_.get("Port").asNumber()), 411);
}

TEST_F(ParsedDocument, ReparsingReplacesEveryMember) {
  ASSERT_TRUE(document_.parse(R"({"only":1})"));
  EXPECT_EQ(document_.keys(), std::vector<std::string>{"only"});
}

}  // namespace
}  // namespace corvane
