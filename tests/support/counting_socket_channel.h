#pragma once
// A connected socket as a TcpConnection's stream that counts the bytes the
// socket took, so a test can wait until its peer has read every one of them
// (small sends may sit in the sender's stack for a while before they leave).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "net/byte_channel.h"
#include "net/tcp_connection.h"
#include "tests/support/blocking_socket.h"

namespace corvane::test {

class CountingSocketChannel final : public ByteChannel {
 public:
  explicit CountingSocketChannel(std::unique_ptr<ByteChannel> inner) : inner_(std::move(inner)) {}

  IoResult receive(char* buffer, std::size_t capacity) override {
    return inner_->receive(buffer, capacity);
  }
  IoResult send(const char* data, std::size_t length) override {
    const IoResult result = inner_->send(data, length);
    if (result.status == IoStatus::Done) sentBytes += result.count;
    return result;
  }
  void close() override { inner_->close(); }
  const platform::Socket* socket() const override { return inner_->socket(); }

  // Bytes the socket has taken so far.
  std::size_t sentBytes = 0;

 private:
  std::unique_ptr<ByteChannel> inner_;
};

// A connection to 127.0.0.1:`port` over a counting channel; `channel` is
// set to it, or to null when the connect failed (the connection then never
// opened).
inline std::unique_ptr<TcpConnection> countingConnection(std::uint16_t port,
                                                         CountingSocketChannel*& channel) {
  std::unique_ptr<ByteChannel> socket = connectSocketChannel("127.0.0.1", port);
  if (socket == nullptr) {
    channel = nullptr;
    return std::make_unique<TcpConnection>(nullptr);
  }
  auto counting = std::make_unique<CountingSocketChannel>(std::move(socket));
  channel = counting.get();
  return std::make_unique<TcpConnection>(std::move(counting));
}

}  // namespace corvane::test
