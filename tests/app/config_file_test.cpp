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

// `parseSettings` for the tests that look only at the settings it leaves.
bool parse(std::string_view text, Settings& settings) {
  std::string problem;
  return parseSettings(text, settings, problem);
}

// `loadSettingsFrom` likewise.
bool load(const std::string& path, Settings& settings) {
  std::string problem;
  return loadSettingsFrom(path, settings, problem);
}

TEST(ParseSettings, CompleteFileSetsEveryField) {
  Settings s;
  ASSERT_TRUE(parse(config(), s));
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
    ASSERT_EQ(parse(config("\"AllowAddTorrentByPM\": true",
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

// The torrent client's API may be named in the uTorrent group, in any
// letter case; any other value sets the whole file aside, named before the
// hub's group.
TEST(ParseSettings, ApiPicksTheTorrentClientAndAnyOtherValueIsRefused) {
  const std::string refused =
      "\"uTorrent\" / \"API\" must be \"uTorrent\", \"qBittorrent\" or \"Transmission\".";
  const struct {
    const char* member;
    bool loads;
    TorrentApiKind kind;
  } rows[] = {
      {"", true, TorrentApiKind::UTorrent},
      {R"(, "API": "uTorrent")", true, TorrentApiKind::UTorrent},
      {R"(, "API": "qBittorrent")", true, TorrentApiKind::Qbittorrent},
      {R"(, "API": "QBITTORRENT")", true, TorrentApiKind::Qbittorrent},
      {R"(, "API": "transmission")", true, TorrentApiKind::Transmission},
      {R"(, "API": "Deluge")", false, TorrentApiKind::UTorrent},
      {R"(, "API": "")", false, TorrentApiKind::UTorrent},
      {R"(, "API": " qBittorrent")", false, TorrentApiKind::UTorrent},
      {R"(, "API": 2)", false, TorrentApiKind::UTorrent},
      {R"(, "API": null)", false, TorrentApiKind::UTorrent},
      {R"(, "API": ["Transmission"])", false, TorrentApiKind::UTorrent},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.member);
    std::string text = config("\"Pass\": \"webpw\"", std::string("\"Pass\": \"webpw\"") + row.member);
    // A refused API is named before a fault in the hub's group.
    const std::string hubPort = "\"Port\": 4111";
    if (!row.loads) text.replace(text.find(hubPort), hubPort.size(), "\"Port\": 0");
    Settings s;
    std::string problem;
    ASSERT_EQ(parseSettings(text, s, problem), row.loads);
    EXPECT_EQ(s.webuiApi, row.kind);
    EXPECT_EQ(problem, row.loads ? "" : refused);
    if (!row.loads) {
      EXPECT_TRUE(sameSettings(s, defaultSettings()));
    }
  }
}

// The hub's protocol is NMDC unless the DC group names another; a name of
// another kind or naming no protocol spoils the file.
TEST(ParseSettings, ProtocolIsReadIgnoringLetterCaseAndSpoilsTheFileWhenUnknown) {
  const struct {
    const char* member;
    bool loads;
    HubProtocol protocol;
  } rows[] = {
      {"", true, HubProtocol::Nmdc},
      {R"(, "Protocol": "NMDC")", true, HubProtocol::Nmdc},
      {R"(, "Protocol": "nmdc")", true, HubProtocol::Nmdc},
      {R"(, "Protocol": "ADC")", true, HubProtocol::Adc},
      {R"(, "Protocol": "aDc")", true, HubProtocol::Adc},
      {R"(, "Protocol": "NMDCS")", true, HubProtocol::NmdcTls},
      {R"(, "Protocol": "adcs")", true, HubProtocol::AdcTls},
      {R"(, "Protocol": "ADC ")", false, HubProtocol::Nmdc},
      {R"(, "Protocol": "")", false, HubProtocol::Nmdc},
      {R"(, "Protocol": "ADCS2")", false, HubProtocol::Nmdc},
      {R"(, "Protocol": 1)", false, HubProtocol::Nmdc},
      {R"(, "Protocol": null)", false, HubProtocol::Nmdc},
      {R"(, "Protocol": ["ADC"])", false, HubProtocol::Nmdc},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.member);
    Settings s;
    std::string problem;
    ASSERT_EQ(parseSettings(config("\"Pass\": \"hubpw\"", std::string("\"Pass\": \"hubpw\"") + row.member),
                            s, problem),
              row.loads);
    EXPECT_EQ(s.hubProtocol, row.protocol);
    if (row.loads) {
      EXPECT_EQ(s.hubNick, "Bot");
    } else {
      EXPECT_TRUE(sameSettings(s, defaultSettings()));
      EXPECT_EQ(problem, "\"DC\" / \"Protocol\" must be \"NMDC\", \"ADC\", \"NMDCS\" or \"ADCS\".");
    }
  }
}

// A key print is kept as ADC writes it, whatever the case of its digits;
// anything else under KeyPrint, or one for a hub outside TLS (where no
// certificate is checked), spoils the file.
TEST(ParseSettings, KeyPrintIsKeptCanonicalAndSpoilsTheFileWhenMalformedOrOutsideTls) {
  const std::string print = "SHA256/XJ4BNP4PAHH6UQKBIDPF3LRCEOYAGYNDSYLXVHFUCD7WD4QACWWQ";
  const std::string malformed = "\"DC\" / \"KeyPrint\" must be \"SHA256/\" and 52 base32 characters.";
  const std::string outsideTls =
      "\"DC\" / \"KeyPrint\" is checked only over TLS: set \"Protocol\" to \"NMDCS\" or \"ADCS\".";
  const struct {
    std::string member;
    std::string keyPrint;  // as kept; empty when the file is refused
    std::string problem;
  } rows[] = {
      {R"(, "Protocol": "ADCS")", "", ""},
      {R"(, "Protocol": "ADCS", "KeyPrint": ")" + print + "\"", print, ""},
      {R"(, "Protocol": "nmdcs", "KeyPrint": "SHA256/xj4bnp4pahh6uqkbidpf3lrceoyagyndsylxvhfucd7wd4qacwwq")",
       print, ""},
      {R"(, "KeyPrint": ")" + print + "\"", "", outsideTls},
      {R"(, "Protocol": "ADC", "KeyPrint": ")" + print + "\"", "", outsideTls},
      {R"(, "Protocol": "ADCS", "KeyPrint": "")", "", malformed},
      {R"(, "Protocol": "ADCS", "KeyPrint": "sha256/XJ4BNP4PAHH6UQKBIDPF3LRCEOYAGYNDSYLXVHFUCD7WD4QACWWQ")",
       "", malformed},
      {R"(, "Protocol": "ADCS", "KeyPrint": ")" + print + "A\"", "", malformed},
      {R"(, "Protocol": "ADCS", "KeyPrint": 1)", "", malformed},
      {R"(, "Protocol": "ADCS", "KeyPrint": null)", "", malformed},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.member);
    Settings s;
    std::string problem;
    const bool loads = parseSettings(
        config("\"Pass\": \"hubpw\"", std::string("\"Pass\": \"hubpw\"") + row.member), s, problem);
    EXPECT_EQ(loads, row.problem.empty());
    EXPECT_EQ(problem, row.problem);
    EXPECT_EQ(s.hubKeyPrint, row.keyPrint);
    if (!loads) {
      EXPECT_TRUE(sameSettings(s, defaultSettings()));
    }
  }
}

// The hub's texts are UTF-8 unless the DC group names a code page; a value
// of another kind, a name that is no encoding, and a code page on an ADC
// hub spoil the file, each with its own reason.
TEST(ParseSettings, EncodingIsReadLikeThePlatformNamesItAndSpoilsTheFileWhenUnusable) {
  const std::string mustBeString = "\"DC\" / \"Encoding\" must be a string.";
  const std::string unknown =
      "\"DC\" / \"Encoding\" must be \"UTF-8\" or a code page such as \"CP1251\" or \"KOI8-R\".";
  const std::string notOnAdc =
      "\"DC\" / \"Encoding\" must be \"UTF-8\" on an ADC hub: ADC speaks nothing else.";
  const struct {
    const char* members;
    unsigned codePage;    // of the settings loaded
    const char* problem;  // empty when the file loads
  } rows[] = {
      {"", 0, ""},
      {R"(, "Encoding": "UTF-8")", 0, ""},
      {R"(, "Encoding": "utf8")", 0, ""},
      {R"(, "Encoding": "CP1251")", 1251, ""},
      {R"(, "Encoding": "cp1250")", 1250, ""},
      {R"(, "Encoding": "koi8r")", 20866, ""},
      {R"(, "Encoding": "CP866")", 866, ""},
      {R"(, "Encoding": "iso-8859-2")", 28592, ""},
      {R"(, "Protocol": "ADC", "Encoding": "UTF-8")", 0, ""},
      {R"(, "Encoding": "CP1251", "Protocol": "ADC")", 0, notOnAdc.c_str()},
      {R"(, "Protocol": "adc", "Encoding": "KOI8-U")", 0, notOnAdc.c_str()},
      {R"(, "Protocol": "ADCS", "Encoding": "CP1251")", 0, notOnAdc.c_str()},
      {R"(, "Protocol": "NMDCS", "Encoding": "CP1251")", 1251, ""},
      {R"(, "Encoding": "windows-1251")", 0, unknown.c_str()},
      {R"(, "Encoding": "UTF-16")", 0, unknown.c_str()},
      {R"(, "Encoding": "")", 0, unknown.c_str()},
      {R"(, "Encoding": 1251)", 0, mustBeString.c_str()},
      {R"(, "Encoding": null)", 0, mustBeString.c_str()},
      {R"(, "Encoding": ["CP1251"])", 0, mustBeString.c_str()},
      // the protocol is named first
      {R"(, "Encoding": 1251, "Protocol": "DC")", 0,
       "\"DC\" / \"Protocol\" must be \"NMDC\", \"ADC\", \"NMDCS\" or \"ADCS\"."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.members);
    Settings s;
    std::string problem;
    const bool loads = parseSettings(
        config("\"Pass\": \"hubpw\"", std::string("\"Pass\": \"hubpw\"") + row.members), s,
        problem);
    EXPECT_EQ(problem, row.problem);
    ASSERT_EQ(loads, problem.empty());
    EXPECT_EQ(s.hubEncoding.codePage(), row.codePage);
    if (loads) {
      EXPECT_EQ(s.hubNick, "Bot");
    } else {
      EXPECT_TRUE(sameSettings(s, defaultSettings()));
    }
  }
}

// Each refusal names the first member at fault, by the names the file must
// use, and says what it must be.
TEST(ParseSettings, AnyMissingOrMistypedMemberBringsBackEveryDefaultAndIsNamed) {
  const struct {
    const char* from;
    const char* to;
    const char* problem;
  } rows[] = {
      {"\"UseColour\": true", "\"UseColour\": \"true\"", "\"UseColour\" must be true or false."},
      {"\"Port\": 8080", "\"Port\": \"8080\"", "\"uTorrent\" / \"Port\" must be a number from 1 to 65535."},
      {"\"Port\": 4111", "\"Port\": null", "\"DC\" / \"Port\" must be a number from 1 to 65535."},
      {"\"Pass\": \"webpw\"", "\"Password\": \"webpw\"", "\"uTorrent\" / \"Pass\" is missing."},
      {"\"User\": \"Bot\"", "\"user\": \"Bot\"", "\"DC\" / \"User\" is missing."},
      {"\"Address\": \"hub.example\"", "\"Address\": [\"hub.example\"]", "\"DC\" / \"Address\" must be a string."},
      {"\"Pass\": \"hubpw\"", "\"Pass\": 1234", "\"DC\" / \"Pass\" must be a string."},
      {"\"RefreshTimeMinutes\": 3,", "", "\"RefreshTimeMinutes\" is missing."},
      {"\"RefreshTimeMinutes\": 3", "\"RefreshTimeMinutes\": \"3\"", "\"RefreshTimeMinutes\" must be a number."},
      {",\n  \"AllowAddTorrentByPM\": true", "", "\"AllowAddTorrentByPM\" is missing."},
      {"\"DC\": {", "\"DC\": 1, \"x\": {", "\"DC\" must be an object."},
      {"\"uTorrent\"", "\"utorrent\"", "\"uTorrent\" is missing."},
      {"\"AllowAddTorrentByPM\": true", "\"AllowAddTorrentByPM\": 1", "\"AllowAddTorrentByPM\" must be true or false."},
      // The optional members, present with another kind.
      {"\"AllowAddTorrentByPM\": true", "\"AllowAddTorrentByPM\": true, \"AcceptMagnetLinks\": \"yes\"",
       "\"AcceptMagnetLinks\" must be true or false."},
      {"\"AllowAddTorrentByPM\": true", "\"AllowAddTorrentByPM\": true, \"AllowStatusByPM\": null",
       "\"AllowStatusByPM\" must be true or false."},
      {"\"AllowAddTorrentByPM\": true", "\"AllowAddTorrentByPM\": true, \"AddTorrentNicks\": \"alice\"",
       "\"AddTorrentNicks\" must be a list of strings."},
      {"\"AllowAddTorrentByPM\": true", "\"AllowAddTorrentByPM\": true, \"AddTorrentNicks\": [\"alice\", 2]",
       "\"AddTorrentNicks\" must be a list of strings."},
      // Several faults: the first in the order of the groups and members.
      {"\"Port\": 8080, \"User\": \"admin\"", "\"Port\": 0, \"User\": 1",
       "\"uTorrent\" / \"Port\" must be a number from 1 to 65535."},
      {"\"Pass\": \"hubpw\"},\n  \"RefreshTimeMinutes\": 3,\n  \"UseColour\": true",
       "\"Pass\": 2},\n  \"RefreshTimeMinutes\": 3,\n  \"UseColour\": 1", "\"DC\" / \"Pass\" must be a string."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.to);
    Settings s;
    std::string problem = "stale";
    EXPECT_FALSE(parseSettings(config(row.from, row.to), s, problem));
    EXPECT_TRUE(sameSettings(s, defaultSettings()));
    EXPECT_EQ(problem, row.problem);
  }
}

// A text that is no JSON object is named by the byte where reading stopped:
// the reader stops at the first byte it cannot take, or at the end of a text
// that ends early.
TEST(ParseSettings, TextThatIsNoJsonObjectIsNamedWithTheByteWhereReadingStopped) {
  const std::string noComma = config("\"UseColour\": true,", "\"UseColour\": true");
  const std::string twoCommas = config("3,", "3,,");
  const struct {
    std::string text;
    const char* what;
    std::size_t at;
  } rows[] = {
      {config().substr(0, 57), "not JSON", 57},
      {noComma, "not JSON", noComma.find("\"AllowAddTorrentByPM\"")},
      {twoCommas, "not JSON", twoCommas.find(",,") + 1},
      {"{\"a\": 1 \"b\": 2}", "not JSON", 8},
      {"{uTorrent: {}}", "not JSON", 1},
      {"[1, 2, 3]", "not a JSON object", 0},
      {"\n  \"uTorrent\"", "not a JSON object", 3},
      {"\xef\xbb\xbf{}", "not a JSON object", 0},
      {" \r\n", "not a JSON object", 3},
      {"", "not a JSON object", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    Settings s;
    std::string problem;
    EXPECT_FALSE(parseSettings(row.text, s, problem));
    EXPECT_TRUE(sameSettings(s, defaultSettings()));
    EXPECT_EQ(problem, std::string(row.what) + " (at byte " + std::to_string(row.at) + ").");
  }
}

TEST(ParseSettings, ExtraMemberIsIgnored) {
  Settings s;
  EXPECT_TRUE(parse(config("\"UseColour\"", "\"Theme\": [1, {\"a\": 2}], \"UseColour\""), s));
  EXPECT_EQ(s.hubNick, "Bot");
}

TEST(ParseSettings, DecodesUnicodeEscapesAndReadsPastEmptyObjects) {
  Settings s;
  ASSERT_TRUE(parse(config("\"User\": \"Bot\"", "\"User\": \"\\u00c9ric\\ud83d\\ude00\", \"Extras\": {}"), s));
  EXPECT_EQ(s.hubNick, "\xc3\x89ric\xf0\x9f\x98\x80");
  EXPECT_EQ(s.hubPassword, "hubpw");
  EXPECT_TRUE(s.allowAddTorrentByPm);
}

TEST(ParseSettings, NumbersBecomeIntegersByTruncation) {
  Settings s;
  ASSERT_TRUE(parse(config("\"Port\": 8080", "\"Port\": 80.9"), s));
  EXPECT_EQ(s.webuiPort, 80);
  ASSERT_TRUE(parse(config("\"RefreshTimeMinutes\": 3", "\"RefreshTimeMinutes\": 0.5"), s));
  EXPECT_EQ(s.refreshMinutes, 0);
}

// The sample in contrib/ is what a newcomer copies: it must load, and its
// list of nicks, switched off by the "//" before its key, must stay off.
TEST(LoadSettingsFrom, TheSampleFileLoads) {
  Settings s;
  ASSERT_TRUE(load(CORVANE_SAMPLE_CONFIG, s));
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
    const char* name;
    std::int32_t Settings::*port;
  } groups[] = {{"\"Port\": 8080", "uTorrent", &Settings::webuiPort},
                {"\"Port\": 4111", "DC", &Settings::hubPort}};
  for (const auto& row : rows) {
    for (const auto& group : groups) {
      SCOPED_TRACE(std::string(group.member) + " set to " + row.port);
      Settings s;
      std::string problem;
      const bool loaded =
          parseSettings(config(group.member, std::string("\"Port\": ") + row.port), s, problem);
      EXPECT_EQ(loaded, row.expected != 0);
      if (loaded) {
        EXPECT_EQ(s.*group.port, row.expected);
        EXPECT_EQ(problem, "");
      } else {
        EXPECT_TRUE(sameSettings(s, defaultSettings()));
        EXPECT_EQ(problem, std::string("\"") + group.name + "\" / \"Port\" must be a number from 1 to 65535.");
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
  EXPECT_TRUE(load(path.string(), s));
  write(std::string("{\"a\":1,\0", 8) + config());
  std::string problem;
  EXPECT_FALSE(loadSettingsFrom(path.string(), s, problem));
  EXPECT_EQ(problem, "not JSON (at byte 7).");
}

// Whatever keeps a file from being used gives every default and one reason;
// a byte offset counts the file's own bytes, carriage returns included.
TEST_F(ConfigFileTest, UnusableFileGivesDefaultsAndSaysWhy) {
  const struct {
    const char* name;
    bool written;
    std::string bytes;
    const char* problem;
  } rows[] = {
      {"missing file", false, "", "no such file."},
      {"empty file", true, "", "empty file."},
      {"zero byte first", true, std::string("\0", 1) + config(), "not a JSON object (at byte 0)."},
      {"plain text", true, "not json at all", "not a JSON object (at byte 0)."},
      {"an array", true, "[1,2,3]", "not a JSON object (at byte 0)."},
      {"truncated", true, config().substr(0, 100), "not JSON (at byte 100)."},
      {"CR LF lines", true, "{\r\n\"a\": 1\r\n\"b\": 2\r\n}\r\n", "not JSON (at byte 11)."},
      {"a key missing", true, config(",\n  \"AllowAddTorrentByPM\": true", ""),
       "\"AllowAddTorrentByPM\" is missing."},
      {"the hub port in quotes", true, config("\"Port\": 4111", "\"Port\": \"4111\""),
       "\"DC\" / \"Port\" must be a number from 1 to 65535."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    if (row.written) write(row.bytes);
    Settings s;
    s.hubNick = "changed";
    std::string problem;
    EXPECT_FALSE(loadSettingsFrom(path.string(), s, problem));
    EXPECT_TRUE(sameSettings(s, defaultSettings()));
    EXPECT_EQ(problem, row.problem);
  }
}

TEST_F(ConfigFileTest, FileInAMissingFolderIsNoSuchFile) {
  std::string text = "stale";
  std::string problem;
  EXPECT_FALSE(readConfigText((path / "corvane.conf").string(), text, problem));
  EXPECT_EQ(text, "");
  EXPECT_EQ(problem, "no such file.");
}

// A folder opens like a file on some systems and reports a size it cannot
// deliver, and others refuse to open it as if permission were denied; it is
// no configuration either way.
TEST_F(ConfigFileTest, FolderInPlaceOfTheFileGivesDefaults) {
  std::filesystem::create_directory(path);
  Settings s;
  s.hubNick = "changed";
  std::string text = "stale";
  std::string problem;
  EXPECT_FALSE(readConfigText(path.string(), text, problem));
  EXPECT_EQ(text, "");
  EXPECT_EQ(problem, "a folder, not a file.");
  EXPECT_FALSE(loadSettingsFrom(path.string(), s, problem));
  EXPECT_TRUE(sameSettings(s, defaultSettings()));
  EXPECT_EQ(problem, "a folder, not a file.");
}

// The usual mistake of a service: the file belongs to another account.
TEST_F(ConfigFileTest, FileWithoutReadPermissionSaysSo) {
  write(config());
  std::filesystem::permissions(path, std::filesystem::perms::none);
  if (std::ifstream(path).is_open()) {
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    GTEST_SKIP() << "this account reads files whatever their permissions";
  }
  std::string text;
  std::string problem;
  EXPECT_FALSE(readConfigText(path.string(), text, problem));
  EXPECT_EQ(problem, "cannot be read (permission denied).");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

TEST_F(ConfigFileTest, UsableFileLeavesNoProblem) {
  write(config());
  Settings s;
  std::string problem = "stale";
  EXPECT_TRUE(loadSettingsFrom(path.string(), s, problem));
  EXPECT_EQ(problem, "");
  EXPECT_EQ(s.hubNick, "Bot");
}

}  // namespace
}  // namespace corvane
