#include "net/byte_channel.h"

#include <utility>

namespace corvane {
namespace {

class SocketChannel final : public ByteChannel {
 public:
  explicit SocketChannel(platform::Socket socket) : socket_(std::move(socket)) {}
  IoResult receive(char* buffer, std::size_t capacity) override {
    return socket_.receive(buffer, capacity);
  }
  IoResult send(const char* data, std::size_t length) override {
    return socket_.send(data, length);
  }
  WaitStatus wait(bool forWrite, std::uint32_t timeoutMs) override {
    return socket_.wait(forWrite, timeoutMs);
  }
  void close() override { socket_.close(); }
  const platform::Socket* socket() const override { return &socket_; }

 private:
  platform::Socket socket_;
};

}  // namespace

std::unique_ptr<ByteChannel> socketChannel(platform::Socket socket) {
  return std::make_unique<SocketChannel>(std::move(socket));
}

std::unique_ptr<ByteChannel> connectSocketChannel(const std::string& host, int port) {
  platform::Socket socket =
      platform::Socket::connectTcp(host, static_cast<std::uint16_t>(port & 0xFFFF));
  if (!socket.isValid()) return nullptr;
  return socketChannel(std::move(socket));
}

}  // namespace corvane
