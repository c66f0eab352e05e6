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
#include "tests/support/fake_session.h"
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
// `now`, tracing (`FakeSession`); `drain` leaves out the SEND trace too.
struct FakeAdcHub : FakeSession<AdcClient> {
  FakeAdcHub() : FakeSession(SentTrace::Left) {
    start(std::make_unique<AdcClient>(fakeConnection(channel), "hub.test",
                                      AdcIdentity{"bot", "corvane 1.0", fakeAdcPid()},
                                      [this] { return now; }));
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
