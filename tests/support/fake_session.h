#pragma once
// A hub client over an in-memory channel, whatever its protocol, and the
// events it queued in a form that tests compare and print. Each protocol's
// fake (`FakeHub`, `FakeAdcHub`) makes its client.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "hub/hub_event.h"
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

// Which trace lines `FakeSession::drain` leaves out besides Log "RECV".
enum class SentTrace { Kept, Left };

// A `Client` over a fake channel, pacing by the fake tick `now`, tracing
// what it sends and receives; the "CONN" event is taken out already.
template <typename Client>
struct FakeSession {
  FakeChannel* channel = nullptr;
  std::uint32_t now = 5000;  // the client's clock points here
  std::unique_ptr<Client> client;

  FakeSession(const FakeSession&) = delete;
  FakeSession& operator=(const FakeSession&) = delete;

  // Every queued event but the RECV trace (and the SEND trace, as the
  // protocol's fake chose), taken out of the queue (no pump: what the
  // client has not read stays unread).
  std::vector<Event> drain() {
    std::vector<Event> events;
    for (HubEvent e = nextEvent(*client); e.kind != HubEventKind::None; e = nextEvent(*client)) {
      if (e.kind == HubEventKind::Log &&
          (e.name == "RECV" || (sentTrace_ == SentTrace::Left && e.name == "SEND"))) {
        continue;
      }
      events.push_back({e.kind, e.name, e.text});
    }
    return events;
  }

  // Feeds each chunk, pumping until the client has read all of it (one
  // pump reads at most `HubLink::maxReadPerPump` bytes), and returns the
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

 protected:
  explicit FakeSession(SentTrace sentTrace) : sentTrace_(sentTrace) {}
  ~FakeSession() = default;

  // Takes `made` (over `channel`, clocked by `now`) as the client, turns
  // its trace on and takes out its "CONN" event.
  void start(std::unique_ptr<Client> made) {
    client = std::move(made);
    client->setTracing(true);
    EXPECT_EQ(nextEvent(*client).name, "CONN");
  }

 private:
  SentTrace sentTrace_;
};

}  // namespace corvane::test
