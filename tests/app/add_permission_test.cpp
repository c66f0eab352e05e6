#include "app/add_permission.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/main_loop.h"
#include "app/settings.h"

namespace corvane {
namespace {

TEST(MayAddTorrents, ComparesNicksIgnoringAsciiCaseAndAsksForOperatorsOnlyThroughTheOpsEntry) {
  const std::vector<std::string> everyone;
  const std::vector<std::string> named{"alice", "Bob"};
  const std::vector<std::string> namedAndOps{"alice", "@ops"};
  const struct {
    const char* nick;
    const std::vector<std::string>* allowed;
    bool isOperator;
    bool mayAdd;
  } rows[] = {
      {"anyone", &everyone, false, true},
      {"alice", &named, false, true},
      {"ALICE", &named, false, true},
      {"bob", &named, false, true},
      {"carol", &named, true, false},       // an operator, but operators are not listed
      {"alic", &named, false, false},       // no prefix match
      {"alicex", &named, false, false},
      {"\xc3\x89mile", &named, false, false},
      {"carol", &namedAndOps, true, true},
      {"carol", &namedAndOps, false, false},
      {"@ops", &namedAndOps, false, false},  // the entry is no nick
      {"Alice", &namedAndOps, false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.nick);
    std::vector<std::string> asked;
    const IsOperator isOperator = [&](std::string_view nick) {
      asked.emplace_back(nick);
      return row.isOperator;
    };
    EXPECT_EQ(mayAddTorrents(row.nick, *row.allowed, isOperator), row.mayAdd);
    if (row.allowed != &namedAndOps) {
      EXPECT_TRUE(asked.empty()) << "no \"@ops\" entry, no question";
    }
  }
}

// The operator list is asked at every request, so an operator who loses the
// status loses the permission with it.
TEST(MayAddTorrents, FollowsTheOperatorListAsItChanges) {
  std::set<std::string> operators{"carol"};
  const IsOperator isOperator = [&](std::string_view nick) {
    return operators.count(std::string(nick)) != 0;
  };
  const std::vector<std::string> allowed{"@OPS"};
  EXPECT_TRUE(mayAddTorrents("carol", allowed, isOperator));
  EXPECT_FALSE(mayAddTorrents("dave", allowed, isOperator));
  operators = {"dave"};
  EXPECT_FALSE(mayAddTorrents("carol", allowed, isOperator));
  EXPECT_TRUE(mayAddTorrents("dave", allowed, isOperator));
}

TEST(TorrentAddersLine, NamesTheEntriesAsConfigured) {
  EXPECT_EQ(torrentAddersLine({}), "");
  EXPECT_EQ(torrentAddersLine({"alice"}), "* Torrents may be added by: alice.\n");
  EXPECT_EQ(torrentAddersLine({"alice", "Bob", "@ops"}),
            "* Torrents may be added by: alice, Bob, @ops.\n");
}

TEST(PrintBanner, NamesWhoMayAddRightAfterTheRefreshLineOnlyWhenTheListIsSet) {
  Settings settings = defaultSettings();
  const std::string head =
      "\nuTorrent: Guest@127.0.0.1:80. -- Hub: _Corvane@127.0.0.1:411.\n"
      "* Torrents will refresh every 5 minutes.\n";
  const std::string tail = "* You may minimise this window.\n\n";
  for (const bool listed : {false, true}) {
    SCOPED_TRACE(listed);
    if (listed) settings.addTorrentNicks = {"alice", "bob", "@ops"};
    testing::internal::CaptureStdout();
    printBanner(settings);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              head + (listed ? "* Torrents may be added by: alice, bob, @ops.\n" : "") + tail);
  }
}

TEST(PrintBanner, WritesAnIpv6AddressInBrackets) {
  Settings settings = defaultSettings();
  settings.webuiAddress = "::1";
  settings.hubAddress = "fe80::2";
  settings.hubPort = 4111;
  testing::internal::CaptureStdout();
  printBanner(settings);
  const std::string banner = testing::internal::GetCapturedStdout();
  EXPECT_EQ(banner.substr(0, banner.find('\n', 1) + 1),
            "\nuTorrent: Guest@[::1]:80. -- Hub: _Corvane@[fe80::2]:4111.\n");
}

TEST(PrintBanner, NamesTheHubProtocolAndEncodingOnlyWhenTheyAreNotNmdcAndUtf8) {
  const struct {
    HubProtocol protocol;
    unsigned codePage;
    const char* line;
  } rows[] = {
      {HubProtocol::Nmdc, 0, "\nuTorrent: Guest@127.0.0.1:80. -- Hub: _Corvane@127.0.0.1:411.\n"},
      {HubProtocol::Adc, 0, "\nuTorrent: Guest@127.0.0.1:80. -- Hub: _Corvane@127.0.0.1:411 (ADC).\n"},
      {HubProtocol::NmdcTls, 0,
       "\nuTorrent: Guest@127.0.0.1:80. -- Hub: _Corvane@127.0.0.1:411 (NMDCS).\n"},
      {HubProtocol::AdcTls, 0,
       "\nuTorrent: Guest@127.0.0.1:80. -- Hub: _Corvane@127.0.0.1:411 (ADCS).\n"},
      {HubProtocol::Nmdc, 1251,
       "\nuTorrent: Guest@127.0.0.1:80. -- Hub: _Corvane@127.0.0.1:411 (CP1251).\n"},
      {HubProtocol::NmdcTls, 1251,
       "\nuTorrent: Guest@127.0.0.1:80. -- Hub: _Corvane@127.0.0.1:411 (NMDCS) (CP1251).\n"},
      {HubProtocol::Nmdc, 20866,
       "\nuTorrent: Guest@127.0.0.1:80. -- Hub: _Corvane@127.0.0.1:411 (KOI8-R).\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.line);
    Settings settings = defaultSettings();
    settings.hubProtocol = row.protocol;
    settings.hubEncoding = *TextEncoding::open(row.codePage);
    testing::internal::CaptureStdout();
    printBanner(settings);
    const std::string banner = testing::internal::GetCapturedStdout();
    EXPECT_EQ(banner.substr(0, banner.find('\n', 1) + 1), row.line);
  }
}

}  // namespace
}  // namespace corvane
