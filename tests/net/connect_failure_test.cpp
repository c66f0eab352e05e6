#include "net/connect_failure.h"

#include <gtest/gtest.h>

#include <string>

namespace corvane {
namespace {

using platform::ConnectFailure;

// The status lines quote these texts word for word.
TEST(ConnectFailureText, NamesEachCauseInTheWordsOfTheStatusLines) {
  const struct {
    ConnectFailure failure;
    const char* text;
  } rows[] = {
      {ConnectFailure::Refused, "connection refused"},
      {ConnectFailure::TimedOut, "timed out"},
      {ConnectFailure::NoSuchHost, "no such host"},
      {ConnectFailure::NetworkUnreachable, "network unreachable"},
      {ConnectFailure::HostUnreachable, "host unreachable"},
      {ConnectFailure::Other, "network error"},
      {ConnectFailure::None, "no failure"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(std::string(connectFailureText(row.failure)), row.text);
  }
}

// Whichever order the addresses failed in, the same cause is reported.
TEST(MoreTelling, PrefersWhatTellsMoreAboutTheHostInEitherOrder) {
  const struct {
    ConnectFailure a, b, expected;
  } rows[] = {
      {ConnectFailure::Refused, ConnectFailure::TimedOut, ConnectFailure::Refused},
      {ConnectFailure::Refused, ConnectFailure::HostUnreachable, ConnectFailure::Refused},
      {ConnectFailure::HostUnreachable, ConnectFailure::TimedOut, ConnectFailure::HostUnreachable},
      {ConnectFailure::TimedOut, ConnectFailure::NetworkUnreachable, ConnectFailure::TimedOut},
      {ConnectFailure::NetworkUnreachable, ConnectFailure::Other,
       ConnectFailure::NetworkUnreachable},
      {ConnectFailure::Other, ConnectFailure::None, ConnectFailure::Other},
      {ConnectFailure::NoSuchHost, ConnectFailure::Refused, ConnectFailure::NoSuchHost},
      {ConnectFailure::TimedOut, ConnectFailure::TimedOut, ConnectFailure::TimedOut},
      {ConnectFailure::None, ConnectFailure::None, ConnectFailure::None},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(connectFailureText(row.a)) + " / " + connectFailureText(row.b));
    EXPECT_EQ(moreTelling(row.a, row.b), row.expected);
    EXPECT_EQ(moreTelling(row.b, row.a), row.expected);
  }
}

}  // namespace
}  // namespace corvane
