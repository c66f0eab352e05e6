#pragma once
// An NMDC hub client over an in-memory channel, for tests that script a
// hub message by message.

#include <memory>
#include <string>

#include "hub/hub_client.h"
#include "tests/support/fake_channel.h"
#include "tests/support/fake_session.h"

namespace corvane::test {

// A client with the nick "bot" (or `nick`, on a hub that speaks
// `encoding`) over a fake channel, pacing its chat by the fake tick `now`,
// tracing what it sends and receives (`FakeSession`); `drain` keeps the
// SEND trace.
struct FakeHub : FakeSession<HubClient> {
  explicit FakeHub(const TextEncoding& encoding = TextEncoding(), const std::string& nick = "bot")
      : FakeSession(SentTrace::Kept) {
    start(std::make_unique<HubClient>(fakeConnection(channel), "hub.test", nick,
                                      [this] { return now; }, encoding));
  }
};

}  // namespace corvane::test
