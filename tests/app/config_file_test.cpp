#include "app/config_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"
#include "tests/support/settings_compare.h"

namespace corvane {
namespace {

// A configuration text with every member; `replace` swaps the first
// occurrence of one piece for another to spoil or vary it.
std::string config(const std::string& from = "", const std::string& to = "") {
  std::string text = R"({
  "uTorrent": {"Address": "10.0.0.2", "Port": 8080, "User": "admin", "Pass": "webpw"},
  "DC": {"Address": "hub.example", "Port": 4111, "User": "Bot", "Pass": "hubpw"},
  "RefreshTimeMinutes": 3,
  "UseColour": true,
  "AllowAddTorrentByPM": true
})";
  if (!from.empty()) text.replace(text.find(from), from.size(), to);
  return text;
}

using test::sameSettings;

TEST(ParseSettings, CompleteFileSetsEveryField) {
  Settings s;
  ASSERT_TRUE(parseSettings(config(), s));
  EXPECT_EQ(s.webuiAddress, "10.0.0.2");
  EXPECT_EQ(s.webuiPort, 8080);
  EXPECT_EQ(s.webuiUser, "admin");
  EXPECT_EQ(s.webuiPassword, "webpw");
  EXPECT_EQ(s.hubAddress, "hub.example");
  EXPECT_EQ(s.hubPort, 4111);
  EXPECT_EQ(s.hubNick, "Bot");
  EXPECT_EQ(s.hubPassword, "hubpw");
  EXPECT_EQ(s.refreshMinutes, 3);
  EXPECT_TRUE(s.useColour);
  EXPECT_TRUE(s.allowAddTorrentByPm);
  EXPECT_TRUE(s.addTorrentNicks.empty());
  EXPECT_FALSE(s.acceptMagnetLinks);
  EXPECT_FALSE(s.allowStatusByPm);
}

// The three members on private-message requests may be left out; present,
// they must have their kind, or the whole file is set aside.
TEST(ParseSettings, OptionalMembersAreReadWhenValidAndSpoilTheFileWhenMistyped) {
  using Nicks = std::vector<std::string>;
  const struct {
    const char* members;
    bool loads;
    Nicks nicks;
    bool magnet;
    bool status;
  } rows[] = {
      {"", true, {}, false, false},
      {R"("AddTorrentNicks": ["alice", "Bob", "@ops"])", true, {"alice", "Bob", "@ops"}, false, false},
      {R"("AddTorrentNicks": [])", true, {}, false, false},
      {R"("AcceptMagnetLinks": true)", true, {}, true, false},
      {R"("AcceptMagnetLinks": false)", true, {}, false, false},
      {R"("AllowStatusByPM": true)", true, {}, false, true},
      {R"("AddTorrentNicks": ["x"], "AcceptMagnetLinks": true, "AllowStatusByPM": true)", true,
       {"x"}, true, true},
      {R"("AddTorrentNicks": "alice")", false, {}, false, false},
      {R"("AddTorrentNicks": [1])", false, {}, false, false},
      {R"("AddTorrentNicks": ["alice", 2])", false, {}, false, false},
      {R"("AddTorrentNicks": [["alice"]])", false, {}, false, false},
      {R"("AddTorrentNicks": {"nick": "alice"})", false, {}, false, false},
      {R"("AddTorrentNicks": null)", false, {}, false, false},
      {R"("AcceptMagnetLinks": "true")", false, {}, false, false},
      {R"("AcceptMagnetLinks": 1)", false, {}, false, false},
      {R"("AcceptMagnetLinks": null)", false, {}, false, false},
      {R"("AllowStatusByPM": "yes")", false, {}, false, false},
      {R"("AllowStatusByPM": [true])", false, {}, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.members);
    const std::string extra = *row.members == '\0' ? "" : std::string(", ") + row.members;
    Settings s;
    ASSERT_EQ(parseSettings(config("\"AllowAddTorrentByPM\": true",
                                   "\"AllowAddTorrentByPM\": true" + extra),
                            s),
              row.loads);
    if (!row.loads) {
      EXPECT_TRUE(sameSettings(s, defaultSettings()));
      continue;
    }
    EXPECT_EQ(s.hubNick, "Bot");
    EXPECT_EQ(s.addTorrentNicks, row.nicks);
    EXPECT_EQ(s.acceptMagnetLinks, row.magnet);
    EXPECT_EQ(s.allowStatusByPm, row.status);
  }
}

TEST(ParseSettings, AnyMissingOrMistypedMemberBringsBackEveryDefault) {
  const struct {
    const char* from;
    const char* to;
  } rows[] = {
      {"\"UseColour\": true", "\"UseColour\": \"true\""},
      {"\"Port\": 8080", "\"Port\": \"8080\""},
      {"\"Port\": 4111", "\"Port\": null"},
      {"\"Pass\": \"webpw\"", "\"Password\": \"webpw\""},
      {"\"User\": \"Bot\"", "\"user\": \"Bot\""},
      {"\"RefreshTimeMinutes\": 3,", ""},
      {",\n  \"AllowAddTorrentByPM\": true", ""},
      {"\"DC\": {", "\"DC\": 1, \"x\": {"},
      {"\"uTorrent\"", "\"utorrent\""},
      {"\"AllowAddTorrentByPM\": true", "\"AllowAddTorrentByPM\": 1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.from);
    Settings s;
    EXPECT_FALSE(parseSettings(config(row.from, row.to), s));
    EXPECT_TRUE(sameSettings(s, defaultSettings()));
  }
}

TEST(ParseSettings, ExtraMemberIsIgnored) {
  Settings s;
  EXPECT_TRUE(parseSettings(config("\"UseColour\"", "\"Theme\": [1, {\"a\": 2}], \"UseColour\""), s));
  EXPECT_EQ(s.hubNick, "Bot");
}

TEST(ParseSettings, DecodesUnicodeEscapesAndReadsPastEmptyObjects) {
  Settings s;
  ASSERT_TRUE(parseSettings(config("\"User\": \"Bot\"", "\"User\": \"\\u00c9ric\\ud83d\\ude00\", \"Extras\": {}"), s));
  EXPECT_EQ(s.hubNick, "\xc3\x89ric\xf0\x9f\x98\x80");
  EXPECT_EQ(s.hubPassword, "hubpw");
  EXPECT_TRUE(s.allowAddTorrentByPm);
}

TEST(ParseSettings, NumbersBecomeIntegersByTruncation) {
  Settings s;
  ASSERT_TRUE(parseSettings(config("\"Port\": 8080", "\"Port\": 80.9"), s));
  EXPECT_EQ(s.webuiPort, 80);
  ASSERT_TRUE(parseSettings(config("\"RefreshTimeMinutes\": 3", "\"RefreshTimeMinutes\": 0.5"), s));
  EXPECT_EQ(s.refreshMinutes, 0);
}

// The sample in contrib/ is what a newcomer copies: it must load, and its
// list of nicks, switched off by the "//" before its key, must stay off.
TEST(LoadSettingsFrom, TheSampleFileLoads) {
  Settings s;
  ASSERT_TRUE(loadSettingsFrom(CORVANE_SAMPLE_CONFIG, s));
  EXPECT_EQ(s.hubNick, "_Corvane");
  EXPECT_TRUE(s.acceptMagnetLinks);
  EXPECT_TRUE(s.allowStatusByPm);
  EXPECT_TRUE(s.addTorrentNicks.empty());
}

TEST(ParseSettings, PortOutsideOneTo65535BringsBackEveryDefault) {
  const struct {
    const char* port;
    std::int32_t expected;  // 0: the configuration is refused
  } rows[] = {
      {"0", 0},   {"1", 1},         {"65535", 65535}, {"65536", 0}, {"-1", 0},
      {"0.9", 0}, {"65535.9", 65535}, {"70000", 0},     {"1e10", 0},
  };
  const struct {
    const char* member;  // as the complete text has it
    std::int32_t Settings::*port;
  } groups[] = {{"\"Port\": 8080", &Settings::webuiPort}, {"\"Port\": 4111", &Settings::hubPort}};
  for (const auto& row : rows) {
    for (const auto& group : groups) {
      SCOPED_TRACE(std::string(group.member) + " set to " + row.port);
      Settings s;
      const bool loaded = parseSettings(config(group.member, std::string("\"Port\": ") + row.port), s);
      EXPECT_EQ(loaded, row.expected != 0);
      if (loaded) {
        EXPECT_EQ(s.*group.port, row.expected);
      } else {
        EXPECT_TRUE(sameSettings(s, defaultSettings()));
      }
    }
  }
}

TEST(ToInt32, TruncatesTowardZeroAndClampsToTheRange) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double number;
    std::int32_t expected;
  } rows[] = {
      {411.9, 411},        {-3.7, -3},          {-0.5, 0},           {5.9, 5},
      {-7.2, -7},          {2147483647.9, 2147483647}, {3e9, 2147483647}, {-3e9, -2147483647 - 1},
      {inf, 2147483647},   {-inf, -2147483647 - 1},    {std::nan(""), 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.number);
    EXPECT_EQ(toInt32(row.number), row.expected);
  }
}

class ConfigFileTest : public testing::Test {
 protected:
  // A folder of the test's own: CTest runs the tests of this fixture side
  // by side, and other builds of the tree may run the same test at the same
  // time, all in the one temporary folder.
  test::ScratchFolder folder;
  std::filesystem::path path = folder.path() / "corvane.conf";
  void write(const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }
};

TEST_F(ConfigFileTest, ZeroByteEndsTheText) {
  write(config() + std::string("\0{garbage", 9));
  Settings s;
  EXPECT_TRUE(loadSettingsFrom(path.string(), s));
  write(std::string("{\"a\":1,\0", 8) + config());
  EXPECT_FALSE(loadSettingsFrom(path.string(), s));
}

TEST_F(ConfigFileTest, MissingEmptyOrNonJsonFileGivesDefaults) {
  Settings s;
  EXPECT_FALSE(loadSettingsFrom(path.string(), s));  // not written yet
  EXPECT_TRUE(sameSettings(s, defaultSettings()));
  for (const std::string bytes : {"", "not json at all", "[1,2,3]"}) {
    SCOPED_TRACE(bytes);
    write(bytes);
    s.hubNick = "changed";
    EXPECT_FALSE(loadSettingsFrom(path.string(), s));
    EXPECT_TRUE(sameSettings(s, defaultSettings()));
  }
}

// A folder opens like a file on some systems and reports a size it cannot
// deliver; it is no configuration.
TEST_F(ConfigFileTest, FolderInPlaceOfTheFileGivesDefaults) {
  std::filesystem::create_directory(path);
  Settings s;
  s.hubNick = "changed";
  std::string text = "stale";
  EXPECT_FALSE(readConfigText(path.string(), text));
  EXPECT_EQ(text, "");
  EXPECT_FALSE(loadSettingsFrom(path.string(), s));
  EXPECT_TRUE(sameSettings(s, defaultSettings()));
}

}  // namespace
}  // namespace corvane
