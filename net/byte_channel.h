#pragma once
// The byte stream under a TcpConnection: a connected socket in the program,
// an in-memory fake in tests and fuzz targets.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/socket.h"

namespace corvane {

using platform::IoResult;
using platform::IoStatus;
using platform::WaitStatus;

class ByteChannel {
 public:
  virtual ~ByteChannel() = default;
  // One non-blocking read of at most `capacity` bytes.
  virtual IoResult receive(char* buffer, std::size_t capacity) = 0;
  // One non-blocking write of up to `length` bytes.
  virtual IoResult send(const char* data, std::size_t length) = 0;
  // Blocks until readable (or writable, when `forWrite`) or `timeoutMs` passed.
  virtual WaitStatus wait(bool forWrite, std::uint32_t timeoutMs) = 0;
  // Ends the stream in both directions; later calls fail.
  virtual void close() = 0;
  // The socket under the stream, for a wait on several at once; null for a
  // stream that is not a socket (such a stream is always ready).
  virtual const platform::Socket* socket() const { return nullptr; }
};

// A connected socket as a channel.
std::unique_ptr<ByteChannel> socketChannel(platform::Socket socket);

// A connected TCP socket as a channel: resolves `host`, connects to the low
// 16 bits of `port` and waits for the connect to finish, then works without
// blocking. Null when resolving or connecting failed. Blocks for as long as
// resolving and connecting take: for tools and tests only.
std::unique_ptr<ByteChannel> connectSocketChannel(const std::string& host, int port);

}  // namespace corvane
