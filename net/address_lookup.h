#pragma once
// A host name looked up beside the loop: the system's resolver may take
// many seconds, so it runs on a thread of its own while the loop goes on,
// and the thread wakes the loop's wait when it has the answer. One look-up
// per name and port is in flight at a time, shared by every attempt that
// asks meanwhile, and few threads run at once in the whole process: a
// resolver that hangs holds its thread until it gives up, and without the
// bound every new attempt would add another.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/wait_set.h"
#include "platform/socket.h"
#include "platform/waker.h"

namespace corvane {

// Turns a host name and port into addresses, blocking (the system's resolver
// in the program, a stand-in in tests). Runs on the look-up's thread.
using Resolver =
    std::function<std::vector<platform::SocketAddress>(const std::string& host, std::uint16_t port)>;

// The process's look-ups in flight and one of them, as kept by the source.
struct LookupTable;
struct PendingLookup;

// Most look-up threads alive at once in the process. It bites when the
// name servers do not answer: each hung look-up keeps its thread until the
// resolver gives up (which may take longer than a connect's bound), and an
// attempt that finds all of them taken fails at once, as an unreachable
// host does. The program looks up two names (the hub and the WebUI), so
// this leaves room for a hung look-up of each beside a fresh one.
inline constexpr std::size_t maxLookupThreads = 4;

class AddressLookup {
 public:
  // Starts resolving `host` and `port` with `resolver` on a thread of its
  // own, or joins the look-up of the same name and port already in flight,
  // whose resolver then answers for both. Never blocks. When all
  // `maxLookupThreads` threads are taken, or no thread or waker can be had,
  // the look-up is done at once with no address and starts no thread.
  AddressLookup(const std::string& host, std::uint16_t port, Resolver resolver);

  // Never waits for the thread: a resolver that hangs keeps its thread, and
  // its place among `maxLookupThreads`, until it returns; its answer then
  // goes to whichever attempts still wait for it.
  ~AddressLookup();
  AddressLookup(const AddressLookup&) = delete;
  AddressLookup& operator=(const AddressLookup&) = delete;

  // True once the resolver has answered (or the look-up failed at once).
  // Never blocks.
  bool isDone() const;

  // The addresses found, in the resolver's order (empty when the name did
  // not resolve); only meaningful once `isDone`.
  std::vector<platform::SocketAddress> takeAddresses();

  // True when the look-up was done at once with no resolver asked: every
  // thread was taken, or no thread or waker could be had. Its lack of an
  // address then says nothing about the name. Never blocks.
  bool hadNoThread() const { return noThread_; }

  // Adds to `set` what ends a wait as soon as the look-up is done: a socket
  // that the thread makes readable then, or an end at once when it is done
  // already.
  void addWaits(WaitSet& set) const;

 private:
  std::shared_ptr<LookupTable> table_;      // null when the look-up failed at once
  std::shared_ptr<PendingLookup> pending_;  // this name's look-up, shared with its thread
  std::shared_ptr<platform::Waker> waker_;
  bool noThread_ = false;
};

// For tests only: how many look-up threads are alive in the process now
// (started and not yet past the end of their resolver and their wakes).
std::size_t lookupThreadsAlive();

// For tests only: blocks until no look-up thread is alive, or `timeoutMs`
// milliseconds passed; true when none is.
bool waitForLookupThreadsToEnd(std::uint32_t timeoutMs);

}  // namespace corvane
