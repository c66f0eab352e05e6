#pragma once
// One client TCP connection with the bytes it received and not yet handed
// out, and the bytes given to it and not yet sent. It never reports an error
// in words: every failure leaves it never opened or closes it for good.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "net/byte_channel.h"

namespace corvane {

class TcpConnection {
 public:
  // Largest number of bytes one `receive` moves.
  static constexpr std::size_t receiveChunk = 4096;
  // Most received bytes kept until taken. A peer that sends faster than the
  // owner takes waits in the stream: reading resumes once they are taken.
  static constexpr std::size_t maxReceived = 16 * receiveChunk;

  // Connects to `host` (name or dotted IPv4) on the low 16 bits of `port`,
  // blocking until connected or failed, then performs one `receive`. A
  // failure shows only as `isOpen() == false`.
  TcpConnection(const std::string& host, int port);

  // Uses an already connected stream (tests, fuzzing); then one `receive`.
  // A null channel gives a connection that never opened.
  explicit TcpConnection(std::unique_ptr<ByteChannel> channel);

  // Closes the connection if it is still open.
  ~TcpConnection();

  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // True from a successful open until the first close.
  bool isOpen() const;

  // One non-blocking read of at most `receiveChunk` bytes, appended to the
  // received bytes, never beyond `maxReceived` of them. The peer's close or
  // a socket error closes the connection. Does nothing when not open or
  // when `maxReceived` bytes wait to be taken.
  void receive();

  // The received bytes up to (not including) the first zero byte among
  // them; the buffer is emptied entirely, bytes after a zero byte included.
  // Works alike open, closed or never opened.
  std::string takeReceived();

  // Queues `text` behind anything not yet sent and sends as much as the
  // socket takes now; the rest goes out in order at later `flush` calls.
  // Dropped when not open. A socket error closes the connection.
  void sendText(std::string_view text);

  // Sends as much of the queued output as the socket takes without blocking.
  // Does nothing when not open or nothing is queued.
  void flush();

  // True while given bytes are still waiting to be sent.
  bool hasPendingOutput() const;

  // Blocks until received bytes can be read (data, the peer's close or an
  // error), or until queued output can move, or at most `timeoutMs`;
  // returns at once while received bytes wait to be taken.
  // Returns at once with Failed when not open.
  WaitStatus wait(std::uint32_t timeoutMs);

  // Closes the stream if open. Received bytes stay until taken; queued
  // output is dropped.
  void close();

 private:
  std::unique_ptr<ByteChannel> channel_;
  bool open_ = false;
  std::string received_;
  std::string pending_;
  std::size_t pendingOffset_ = 0;
};

}  // namespace corvane
