#include "net/connect_failure.h"

namespace corvane {
namespace {

using platform::ConnectFailure;

// Larger tells more; see `moreTelling`.
int rankOf(ConnectFailure failure) {
  switch (failure) {
    case ConnectFailure::None:
      return 0;
    case ConnectFailure::Other:
      return 1;
    case ConnectFailure::NetworkUnreachable:
      return 2;
    case ConnectFailure::TimedOut:
      return 3;
    case ConnectFailure::HostUnreachable:
      return 4;
    case ConnectFailure::Refused:
      return 5;
    case ConnectFailure::NoSuchHost:
      return 6;
  }
  return 0;
}

}  // namespace

const char* connectFailureText(ConnectFailure failure) {
  switch (failure) {
    case ConnectFailure::None:
      return "no failure";
    case ConnectFailure::Refused:
      return "connection refused";
    case ConnectFailure::TimedOut:
      return "timed out";
    case ConnectFailure::NoSuchHost:
      return "no such host";
    case ConnectFailure::NetworkUnreachable:
      return "network unreachable";
    case ConnectFailure::HostUnreachable:
      return "host unreachable";
    case ConnectFailure::Other:
      return "network error";
  }
  return "network error";
}

ConnectFailure moreTelling(ConnectFailure first, ConnectFailure second) {
  return rankOf(second) > rankOf(first) ? second : first;
}

}  // namespace corvane
