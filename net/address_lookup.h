#pragma once
// A host name looked up beside the loop: the system's resolver may take
// many seconds, so it runs on a short-lived thread of its own while the
// loop goes on, and the owner looks at the outcome when it likes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/socket.h"

namespace corvane {

// Turns a host name and port into addresses, blocking (the system's resolver
// in the program, a stand-in in tests). Runs on the look-up's thread.
using Resolver =
    std::function<std::vector<platform::SocketAddress>(const std::string& host, std::uint16_t port)>;

class AddressLookup {
 public:
  // Starts resolving `host` at once. Never blocks. When no thread can be
  // started, the look-up is done at once with no address.
  AddressLookup(std::string host, std::uint16_t port, Resolver resolver);
  // Never waits for the thread: a resolver that hangs is left to finish on
  // its own, and its answer is then dropped.
  ~AddressLookup();
  AddressLookup(const AddressLookup&) = delete;
  AddressLookup& operator=(const AddressLookup&) = delete;

  // True once the resolver has answered. Never blocks.
  bool isDone() const;

  // The addresses found, in the resolver's order (empty when the name did
  // not resolve); only meaningful once `isDone`. Hands them out once.
  std::vector<platform::SocketAddress> takeAddresses();

 private:
  struct Outcome;
  std::shared_ptr<Outcome> outcome_;  // shared with the thread
};

}  // namespace corvane
