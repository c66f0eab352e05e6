#pragma once
// The far end of one test connection: listens on 127.0.0.1 (ephemeral port),
// accepts one client, sends scripted bytes and records what arrives. Every
// wait is bounded; nothing here needs a thread.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/listener.h"

namespace corvane::test {

class LoopbackPeer {
 public:
  static constexpr std::uint32_t defaultTimeoutMs = 5000;

  // Listens on 127.0.0.1, or on ::1 when `ipv6` (port 0 when the machine
  // has no IPv6 loopback).
  explicit LoopbackPeer(bool ipv6 = false);

  // The port to connect to; 0 when listening failed.
  std::uint16_t port() const { return listener_.port(); }

  // Accepts the next client (replacing any current one). False on time-out.
  bool accept(std::uint32_t timeoutMs = defaultTimeoutMs);
  bool connected() const { return client_.isValid(); }
  // True once a read found that the current client closed its side.
  bool clientClosed() const { return clientClosed_; }

  // Sends all of `bytes`, waiting while the socket is full. False on error
  // or time-out.
  bool send(std::string_view bytes, std::uint32_t timeoutMs = defaultTimeoutMs);

  // Reads until everything received so far contains `marker`, the client
  // closes or the time passes. True when the marker is there.
  bool receiveUntil(std::string_view marker, std::uint32_t timeoutMs = defaultTimeoutMs);

  // Reads what arrives within `timeoutMs` (returns as soon as the first
  // bytes are in, after taking whatever else is already there).
  void receiveSome(std::uint32_t timeoutMs);

  // Reads until the client closes; true when it did within the time.
  bool waitForClose(std::uint32_t timeoutMs = defaultTimeoutMs);

  // Everything received from the current client so far.
  const std::string& received() const { return received_; }
  // Returns and forgets what was received so far.
  std::string takeReceived();

  // Closes the current client connection.
  void closeClient();

 private:
  // One read attempt; false once the client has closed.
  bool readAvailable();

  platform::Listener listener_;
  platform::Socket client_;
  std::string received_;
  bool clientClosed_ = false;
};

}  // namespace corvane::test
