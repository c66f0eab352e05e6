#pragma once
// A resolver stand-in that answers only once the test releases it, as a
// resolver whose name servers do not answer, and counts how often it was
// asked. Its state is shared with the look-up threads, which may outlive
// the test's own use of it; on destruction it releases every call and waits
// (bounded) for the look-up threads to end, so the next test starts with
// every thread free.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/address_lookup.h"
#include "platform/socket.h"

namespace corvane::test {

class HeldResolver {
 public:
  // Calls answer `answer` once released.
  explicit HeldResolver(std::vector<platform::SocketAddress> answer = {})
      : state_(std::make_shared<State>()) {
    state_->answer = std::move(answer);
  }
  ~HeldResolver() {
    release();
    EXPECT_TRUE(waitForLookupThreadsToEnd(5000)) << "a look-up thread outlived its resolver";
  }
  HeldResolver(const HeldResolver&) = delete;
  HeldResolver& operator=(const HeldResolver&) = delete;

  // The stand-in to give to a look-up; every copy shares this state.
  Resolver resolver() const {
    return [state = state_](const std::string&, std::uint16_t) {
      std::unique_lock<std::mutex> lock(state->mutex);
      ++state->calls;
      state->releasedChanged.wait(lock, [&] { return state->released; });
      return state->answer;
    };
  }

  // Lets every call, now and later, answer.
  void release() {
    {
      const std::lock_guard<std::mutex> lock(state_->mutex);
      state_->released = true;
    }
    state_->releasedChanged.notify_all();
  }

  // How many calls have started so far.
  int calls() const {
    const std::lock_guard<std::mutex> lock(state_->mutex);
    return state_->calls;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable releasedChanged;
    bool released = false;
    int calls = 0;
    std::vector<platform::SocketAddress> answer;
  };
  std::shared_ptr<State> state_;
};

// The address 127.0.0.1 on `port`.
inline platform::SocketAddress loopbackAddress(std::uint16_t port) {
  platform::SocketAddress address;
  platform::numericAddress("127.0.0.1", port, address);
  return address;
}

}  // namespace corvane::test
