#pragma once
// A hub client over an in-memory channel, and the events it queued in a
// form that tests compare and print.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "hub/hub_client.h"
#include "tests/support/fake_channel.h"
#include "tests/support/hub_events.h"

namespace corvane::test {

// One queued event, comparable as a whole.
struct Event {
  HubEventKind kind;
  std::string name;
  std::string text;
  bool operator==(const Event& o) const {
    return kind == o.kind && name == o.name && text == o.text;
  }
};

inline std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << static_cast<int>(e.kind) << " [" << e.name << "] [" << e.text << "]";
}

// A client with the nick "bot" (or `nick`, on a hub that speaks
// `encoding`) over a fake channel, pacing its chat by the fake tick `now`,
// tracing what it sends and receives; the "CONN" event is taken out
// already.
struct FakeHub {
  FakeChannel* channel = nullptr;
  std::uint32_t now = 5000;
  std::unique_ptr<HubClient> client;

  explicit FakeHub(const TextEncoding& encoding = TextEncoding(), const std::string& nick = "bot") {
    client = std::make_unique<HubClient>(fakeConnection(channel), "hub.test", nick,
                                         [this] { return now; }, encoding);
    client->setTracing(true);
    EXPECT_EQ(nextEvent(*client).name, "CONN");
  }
  // The client's clock points here.
  FakeHub(const FakeHub&) = delete;
  FakeHub& operator=(const FakeHub&) = delete;

  // Every queued event but the RECV trace, taken out of the queue (no
  // pump: what the client has not read stays unread).
  std::vector<Event> drain() {
    std::vector<Event> events;
    for (HubEvent e = nextEvent(*client); e.kind != HubEventKind::None; e = nextEvent(*client)) {
      if (e.kind == HubEventKind::Log && e.name == "RECV") continue;
      events.push_back({e.kind, e.name, e.text});
    }
    return events;
  }

  // Feeds each chunk, pumping until the client has read all of it (one
  // pump reads at most `HubClient::maxReadPerPump` bytes), and returns the
  // events as `drain`.
  std::vector<Event> feed(const std::vector<std::string>& chunks) {
    std::vector<Event> events;
    for (const std::string& chunk : chunks) {
      channel->feed(chunk);
      do {
        client->pump();
        for (Event& e : drain()) events.push_back(std::move(e));
      } while (channel->hasFedBytes());
    }
    return events;
  }
};

}  // namespace corvane::test
