#include "net/tcp_connection.h"

#include <utility>

namespace corvane {

TcpConnection::TcpConnection(const std::string& host, int port)
    : TcpConnection(connectSocketChannel(host, port)) {}

TcpConnection::TcpConnection(std::unique_ptr<ByteChannel> channel) : channel_(std::move(channel)) {
  open_ = channel_ != nullptr;
  // Whatever the peer sent at once is in the buffer, and a peer that closed
  // at once leaves the connection closed.
  receive();
}

TcpConnection::~TcpConnection() { close(); }

bool TcpConnection::isOpen() const { return open_; }

void TcpConnection::receive() {
  // Every send of the hub client reads once more: without the bound, one
  // chunk of short commands that each get an answer would pull in hundreds
  // of chunks before it is handled, and each of those chunks many more.
  if (!open_ || received_.size() >= maxReceived) return;
  char buffer[receiveChunk];
  const std::size_t room = maxReceived - received_.size();
  const IoResult result = channel_->receive(buffer, room < sizeof buffer ? room : sizeof buffer);
  switch (result.status) {
    case IoStatus::Done:
      received_.append(buffer, result.count);
      break;
    case IoStatus::WouldBlock:
      break;
    case IoStatus::Closed:
    case IoStatus::Failed:
      close();
      break;
  }
}

std::string TcpConnection::takeReceived() {
  std::string text;
  const std::size_t zero = received_.find('\0');
  if (zero == std::string::npos) {
    text.swap(received_);
  } else {
    text.assign(received_, 0, zero);
    received_.clear();
  }
  return text;
}

void TcpConnection::sendText(std::string_view text) {
  if (!open_) return;
  pending_.append(text);
  flush();
}

void TcpConnection::flush() {
  while (open_ && pendingOffset_ < pending_.size()) {
    const IoResult result =
        channel_->send(pending_.data() + pendingOffset_, pending_.size() - pendingOffset_);
    if (result.status == IoStatus::Done && result.count > 0) {
      pendingOffset_ += result.count;
      continue;
    }
    if (result.status == IoStatus::Failed || result.status == IoStatus::Closed) close();
    break;  // would block (or took nothing): the rest waits for the next flush
  }
  if (pendingOffset_ >= pending_.size()) {
    pending_.clear();
    pendingOffset_ = 0;
  } else if (pendingOffset_ > (1u << 16) && pendingOffset_ * 2 > pending_.size()) {
    pending_.erase(0, pendingOffset_);
    pendingOffset_ = 0;
  }
}

bool TcpConnection::hasPendingOutput() const { return pendingOffset_ < pending_.size(); }

WaitStatus TcpConnection::wait(std::uint32_t timeoutMs) {
  if (!open_) return WaitStatus::Failed;
  if (!received_.empty()) return WaitStatus::Ready;  // already here, not yet taken
  return channel_->wait(hasPendingOutput(), timeoutMs);
}

void TcpConnection::close() {
  if (!open_) return;
  channel_->close();
  open_ = false;
  pending_.clear();
  pendingOffset_ = 0;
}

}  // namespace corvane
