#pragma once
// Blocking forms over the program's non-blocking sockets, for the tests,
// the benchmarks and the demo's stand-ins: a connect that is waited for, and
// a wait on one socket. The program itself never blocks on a connect and
// waits on all its sockets at once; these are built on that same wait. Every
// wait here is bounded.

#include <cstdint>
#include <memory>
#include <string>

#include "net/byte_channel.h"
#include "platform/socket.h"

namespace corvane::test {

// Longest a blocking connect waits for the connect to finish, by default:
// a loopback connect is answered at once, or refused at once.
inline constexpr std::uint32_t connectBoundMs = 5000;

// Connects to `host` (a literal IPv4 or IPv6 address, or a name whose first
// address is tried) on `port` and waits for the connect to finish. The
// connected socket; not valid when the name did not resolve, the connect
// failed, or it had not finished after `timeoutMs`. Blocks for the look-up
// and at most `timeoutMs` more.
platform::Socket connectTcp(const std::string& host, std::uint16_t port,
                            std::uint32_t timeoutMs = connectBoundMs);

// The socket of `connectTcp` as a channel, on the low 16 bits of `port`;
// null when it is not valid. Blocks as `connectTcp` does.
std::unique_ptr<ByteChannel> connectSocketChannel(const std::string& host, int port);

// Blocks until a connect started by `Socket::startConnect` has finished,
// good or bad, or `timeoutMs` passed; `connectState` then tells how it
// went. Failed at once on a socket that is not valid.
platform::WaitStatus waitForConnect(const platform::Socket& socket, std::uint32_t timeoutMs);

// Blocks until the connected (or listening) `socket` is readable, or also
// writable when `forWrite` is set, or `timeoutMs` passed. Failed at once on
// a socket that is not valid.
platform::WaitStatus waitForSocket(const platform::Socket& socket, bool forWrite,
                                   std::uint32_t timeoutMs);

}  // namespace corvane::test
