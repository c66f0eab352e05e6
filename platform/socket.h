#pragma once
// TCP sockets as corvane needs them: addresses (IPv4 and IPv6) from literal
// texts or from the system's resolver, client connections that are made
// and used without blocking, and one wait on several sockets at once.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace corvane::platform {

// What one non-blocking send or receive did.
enum class IoStatus {
  Done,        // `count` bytes were moved (a send of zero bytes is Done with 0)
  WouldBlock,  // nothing could move now; the socket stays usable
  Closed,      // the peer closed its side (receive only)
  Failed,      // a socket error; the socket is of no further use
};

struct IoResult {
  IoStatus status;
  std::size_t count;
};

// What waiting on sockets found.
enum class WaitStatus {
  Ready,     // at least one socket is ready as asked
  TimedOut,  // nothing happened within the time-out (or a signal ended the wait)
  Failed,    // the sockets are not valid or the wait itself failed
};

// Where a connect goes: an IPv4 or IPv6 address with its port, kept in the
// system's own form. Only this layer reads the bytes.
struct SocketAddress {
  std::array<unsigned char, 32> bytes{};
  std::uint32_t length = 0;  // 0: no address
};

// The address written in `host` as a literal IPv4 ("127.0.0.1") or IPv6
// ("::1") address, with `port`. False, `address` untouched, for anything
// else, such as a host name. Never blocks and never asks a resolver.
bool numericAddress(const std::string& host, std::uint16_t port, SocketAddress& address);

// True when `address` is an IPv6 one; false for IPv4 and for no address.
bool isIpv6(const SocketAddress& address);

// Every address of `host` for a TCP stream, IPv4 and IPv6, in the order the
// system's resolver gives them; empty when the name does not resolve. Blocks
// for as long as the resolver takes, which may be long: callers that must
// not block run it on a thread of their own. Safe to call from any thread.
std::vector<SocketAddress> resolveHost(const std::string& host, std::uint16_t port);

// How a connect started with `Socket::startConnect` stands.
enum class ConnectState {
  InProgress,  // not finished yet
  Connected,   // the socket is connected and ready for use
  Failed,      // refused, unreachable or otherwise failed; the socket is of no use
};

// Why a connect failed, as the system told it. `NoSuchHost` is never given
// here: the layer that looks names up says so when a name has no address.
enum class ConnectFailure {
  None,                // the connect did not fail (or was never started)
  Refused,             // the peer answered, but nothing listens on the port
  TimedOut,            // the peer never answered
  NoSuchHost,          // the name has no address
  NetworkUnreachable,  // no route to the address's network, or its family is not usable here
  HostUnreachable,     // the network answered that the host cannot be reached
  Other,               // any other cause
};

struct SocketWait;

// One stream socket; move-only, released when destroyed. Sending never raises
// a signal when the peer has gone: it fails instead.
class Waker;
class Socket {
 public:
  Socket() = default;
  ~Socket();
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // Creates a non-blocking socket for the address's family and starts
  // connecting it. Never blocks. Not valid when the connect failed at once
  // (`connectFailure` then says why; Other for an address with no bytes);
  // otherwise `connectState` tells when it has finished, and a wait on it
  // as a connecting socket (`SocketWait::connecting`) wakes then. Small
  // writes leave at once: the socket does not hold them back until the
  // peer has acknowledged earlier ones (no Nagle delay).
  static Socket startConnect(const SocketAddress& address);

  // Looks, without blocking, whether a connect started by `startConnect` has
  // finished and how. Failed on a socket that is not valid. Once Failed, it
  // stays Failed, and `connectFailure` says why.
  ConnectState connectState();

  // Why the connect failed, once `startConnect` gave a socket that is not
  // valid or `connectState` said Failed; None before, for a connect that
  // succeeded, and for a socket no connect was started on. Kept through a
  // move and a close.
  ConnectFailure connectFailure() const { return failure_; }

  // True from a successful connect or accept until `close`.
  bool isValid() const;

  // One non-blocking read of at most `capacity` bytes into `buffer`.
  // On a socket that is not valid: Failed, nothing read.
  IoResult receive(char* buffer, std::size_t capacity);

  // One non-blocking send of up to `length` bytes; `count` says how many left.
  // On a socket that is not valid: Failed, nothing sent.
  IoResult send(const char* data, std::size_t length);

  // Shuts both directions down and releases the socket; afterwards not
  // valid. Does nothing on a socket that is not valid.
  void close();

 private:
  static constexpr std::uintptr_t invalidHandle = ~static_cast<std::uintptr_t>(0);
  explicit Socket(std::uintptr_t handle, bool ownsSession);
  // A socket that is not valid, from a connect that failed at once.
  static Socket failedWith(ConnectFailure failure);
  void releaseSession();

  std::uintptr_t handle_ = invalidHandle;
  // Set on sockets that started the OS socket library for themselves; the
  // library is ended once when such a socket is destroyed.
  bool ownsSession_ = false;
  ConnectFailure failure_ = ConnectFailure::None;

  friend class Listener;
  friend class SocketProbe;
  friend class Waker;
  friend WaitStatus waitForSockets(const SocketWait* entries, std::size_t count,
                                   std::uint32_t timeoutMs);
};

// One socket of a `waitForSockets` call and what to wait for on it.
struct SocketWait {
  const Socket* socket = nullptr;  // skipped when null or not valid
  bool forRead = false;            // data, the peer's close or an error to read
  bool forWrite = false;           // room to send
  // A connect started by `startConnect` and not yet finished: its end, good
  // or bad, makes the entry ready. Set it on connecting sockets only: on a
  // connected one some systems would also report urgent data that nothing
  // reads, and the wait would never block again.
  bool connecting = false;
};

// Most entries one `waitForSockets` call watches; those after are ignored.
// The loop waits on a few sockets, and on one more for each connect attempt
// of a host still racing; Windows' select takes 64 sockets, one of them kept
// for stop requests.
inline constexpr std::size_t maxSocketWaits = 63;

// Blocks until at least one entry's socket is ready as asked, or `timeoutMs`
// passed, whichever comes first; with no usable entry it waits for the time
// alone. A stop request (see stop_signal.h), once watched, ends the wait at
// once as if its time were up, even one that came before the wait started;
// other signals delivered to the process may end it early too.
WaitStatus waitForSockets(const SocketWait* entries, std::size_t count, std::uint32_t timeoutMs);

}  // namespace corvane::platform
