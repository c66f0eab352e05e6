#pragma once
// TCP sockets over IPv4, as the rest of corvane needs them: a client
// connection made with a blocking connect and then used without blocking, and
// a loopback listener for the test tree and the demo stand-ins.

#include <cstddef>
#include <cstdint>
#include <string>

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

// What waiting on a socket found.
enum class WaitStatus {
  Ready,     // readable (data, a close or an error is there to read) or, when asked, writable
  TimedOut,  // nothing happened within the time-out
  Failed,    // the socket is not valid or the wait itself failed
};

// One stream socket; move-only, released when destroyed. Sending never raises
// a signal when the peer has gone: it fails instead.
class Socket {
 public:
  Socket() = default;
  ~Socket();
  Socket(Socket&& other) noexcept;
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;

  // Resolves `host` (a host name or a dotted IPv4 address; only the first
  // address is tried), connects with a blocking connect, then switches the
  // socket to non-blocking mode. Blocks for as long as resolving and
  // connecting take. On any failure the result is not valid.
  static Socket connectTcp(const std::string& host, std::uint16_t port);

  // True from a successful connect or accept until `close`.
  bool isValid() const;

  // One non-blocking read of at most `capacity` bytes into `buffer`.
  // On a socket that is not valid: Failed, nothing read.
  IoResult receive(char* buffer, std::size_t capacity);

  // One non-blocking send of up to `length` bytes; `count` says how many left.
  // On a socket that is not valid: Failed, nothing sent.
  IoResult send(const char* data, std::size_t length);

  // Blocks until the socket is readable, or also writable when `forWrite`
  // is set, or `timeoutMs` milliseconds have passed, whichever comes first.
  WaitStatus wait(bool forWrite, std::uint32_t timeoutMs);

  // Shuts both directions down and releases the socket; afterwards not
  // valid. Does nothing on a socket that is not valid.
  void close();

 private:
  static constexpr std::uintptr_t invalidHandle = ~static_cast<std::uintptr_t>(0);
  explicit Socket(std::uintptr_t handle, bool ownsSession);
  void releaseSession();

  std::uintptr_t handle_ = invalidHandle;
  // Set on sockets that started the OS socket library for themselves; the
  // library is ended once when such a socket is destroyed.
  bool ownsSession_ = false;

  friend class Listener;
};

// A listening socket on 127.0.0.1 with a port chosen by the system.
class Listener {
 public:
  Listener() = default;
  ~Listener();
  Listener(Listener&& other) noexcept;
  Listener& operator=(Listener&& other) noexcept;
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Binds 127.0.0.1 on an ephemeral port and listens. Not valid on failure.
  static Listener listenLoopback();

  bool isValid() const;
  // The bound port; 0 when not valid.
  std::uint16_t port() const;

  // Waits at most `timeoutMs` for a connection and accepts it as a
  // non-blocking socket; not valid on time-out or failure.
  Socket accept(std::uint32_t timeoutMs);

 private:
  Socket socket_;
  std::uint16_t port_ = 0;
};

}  // namespace corvane::platform
