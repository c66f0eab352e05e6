#include "net/host_port.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

TEST(FormatHostPort, BracketsOnlyIpv6LiteralsAndKeepsEverythingElseAsGiven) {
  const struct {
    std::string host;
    int port;
    std::string expected;
  } rows[] = {
      {"127.0.0.1", 80, "127.0.0.1:80"},
      {"hub.example", 411, "hub.example:411"},
      {"::1", 8080, "[::1]:8080"},
      {"2001:db8::17", 80, "[2001:db8::17]:80"},
      {"fe80::1%eth0", 411, "[fe80::1%eth0]:411"},
      {"::ffff:192.0.2.1", 65535, "[::ffff:192.0.2.1]:65535"},
      {"", 0, ":0"},
      {"webui", 70000, "webui:70000"},
      {"webui", -1, "webui:-1"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.expected);
    EXPECT_EQ(formatHostPort(row.host, row.port), row.expected);
  }
}

}  // namespace
}  // namespace corvane
