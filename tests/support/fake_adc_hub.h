#pragma once
// An ADC client over an in-memory channel, and what a hub says in a login,
// for tests that script a hub line by line.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hub/adc_client.h"
#include "tests/support/fake_channel.h"
#include "tests/support/fake_hub.h"
#include "tests/support/hub_events.h"
#include "util/base32.h"
#include "util/tiger.h"

namespace corvane::test {

// The private ID every fake login uses, and its client ID.
inline std::string fakeAdcPid() { return std::string(24, '\x07'); }
inline std::string fakeAdcCid() {
  const TigerDigest digest = tigerHash(fakeAdcPid());
  return base32Encode({reinterpret_cast<const char*>(digest.data()), digest.size()});
}

// The hub's first words to a client it gives the session ID "AAAB".
inline const std::string adcHubGreeting =
    "ISUP ADBASE ADTIGR ADPING\nISID AAAB\nIINF CT32 VEuhub/0.4.1 NITest\\sHub DEfor\\stests\n";

// The own information back: the hub has taken the login.
inline const std::string adcOwnInfoBack =
    "BINF AAAB IDX PDX NIbot VEcorvane\\s1.0 SL0 SS0 SF0 HN1 HR0 HO0 CT0\n";

// A client with the nick "bot" over a fake channel, pacing by the fake tick
// `now`, tracing; the "CONN" event is taken out already.
struct FakeAdcHub {
  FakeChannel* channel = nullptr;
  std::uint32_t now = 5000;
  std::unique_ptr<AdcClient> client;

  FakeAdcHub() {
    client = std::make_unique<AdcClient>(fakeConnection(channel), "hub.test",
                                         AdcIdentity{"bot", "corvane 1.0", fakeAdcPid()},
                                         [this] { return now; });
    client->setTracing(true);
    EXPECT_EQ(nextEvent(*client).name, "CONN");
  }
  FakeAdcHub(const FakeAdcHub&) = delete;
  FakeAdcHub& operator=(const FakeAdcHub&) = delete;

  // Every queued event but the trace.
  std::vector<Event> drain() {
    std::vector<Event> events;
    for (HubEvent e = nextEvent(*client); e.kind != HubEventKind::None; e = nextEvent(*client)) {
      if (e.kind == HubEventKind::Log && (e.name == "RECV" || e.name == "SEND")) continue;
      events.push_back({e.kind, e.name, e.text});
    }
    return events;
  }

  // Feeds each chunk, pumping until the client has read all of it.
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

  // The login of a guest, the users `users` (BINF lines) before the own
  // information; what was sent is cleared.
  void logIn(const std::string& users = "") {
    feed({adcHubGreeting + users + adcOwnInfoBack});
    ASSERT_TRUE(client->hasJoined());
    channel->sent.clear();
  }
};

}  // namespace corvane::test
