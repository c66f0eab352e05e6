#pragma once
// The byte stream under a TcpConnection: a connected socket in the program,
// an in-memory fake in tests and fuzz targets.

#include <cstddef>
#include <memory>

#include "platform/socket.h"

namespace corvane {

using platform::IoResult;
using platform::IoStatus;

class ByteChannel {
 public:
  virtual ~ByteChannel() = default;
  // One non-blocking read of at most `capacity` bytes.
  virtual IoResult receive(char* buffer, std::size_t capacity) = 0;
  // One non-blocking write of up to `length` bytes.
  virtual IoResult send(const char* data, std::size_t length) = 0;
  // Ends the stream in both directions; later calls fail.
  virtual void close() = 0;
  // The socket under the stream, for a wait on several at once; null for a
  // stream that is not a socket, which no wait watches: its owner reads and
  // writes it whenever it likes.
  virtual const platform::Socket* socket() const { return nullptr; }
};

// A connected socket as a channel.
std::unique_ptr<ByteChannel> socketChannel(platform::Socket socket);

}  // namespace corvane
