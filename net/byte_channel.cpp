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
  void close() override { socket_.close(); }
  const platform::Socket* socket() const override { return &socket_; }

 private:
  platform::Socket socket_;
};

}  // namespace

std::unique_ptr<ByteChannel> socketChannel(platform::Socket socket) {
  return std::make_unique<SocketChannel>(std::move(socket));
}

}  // namespace corvane
