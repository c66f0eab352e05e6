#pragma once
// An in-memory byte stream for TcpConnection: scripted chunks to hand out,
// one per receive, an optional close after them, a record of what was
// sent (or sends that would block), and a scripted set-up (a TLS
// handshake's outcome). The test keeps a pointer to it after handing
// ownership over.

#include <deque>
#include <memory>
#include <string>

#include "net/byte_channel.h"
#include "net/tcp_connection.h"

namespace corvane::test {

// What a layer's set-up says of itself: how it ended, why it failed, the
// key print of the peer's certificate.
struct FakeSetUp {
  SetUpState state = SetUpState::Ready;
  std::string failure;
  std::string keyPrint;
};

class FakeChannel final : public ByteChannel {
 public:
  // Queues `bytes` to be handed out by one receive (cut at the capacity).
  void feed(std::string bytes) { inbound_.push_back(std::move(bytes)); }
  // After the fed chunks, receives report the peer's close.
  void closeAfterFed() { closeWhenEmpty_ = true; }
  // True while fed bytes wait to be received.
  bool hasFedBytes() const { return !inbound_.empty(); }

  IoResult receive(char* buffer, std::size_t capacity) override {
    if (closed_) return {IoStatus::Failed, 0};
    if (inbound_.empty()) return {closeWhenEmpty_ ? IoStatus::Closed : IoStatus::WouldBlock, 0};
    std::string& front = inbound_.front();
    const std::size_t n = front.size() < capacity ? front.size() : capacity;
    front.copy(buffer, n);
    front.erase(0, n);
    if (front.empty()) inbound_.pop_front();
    return {IoStatus::Done, n};
  }
  IoResult send(const char* data, std::size_t length) override {
    if (closed_) return {IoStatus::Failed, 0};
    if (refusesSends) return {IoStatus::WouldBlock, 0};
    sent.append(data, length);
    ++sendCalls;
    return {IoStatus::Done, length};
  }
  void close() override { closed_ = true; }
  SetUpState setUp() override { return setUpAs.state; }
  std::string setUpFailure() const override { return setUpAs.failure; }
  std::string peerKeyPrint() const override { return setUpAs.keyPrint; }

  std::string sent;
  int sendCalls = 0;
  // While set, sends would block: what is given waits in the connection.
  bool refusesSends = false;
  // How the set-up ends; Ready with no certificate unless set.
  FakeSetUp setUpAs;

 private:
  std::deque<std::string> inbound_;
  bool closeWhenEmpty_ = false;
  bool closed_ = false;
};

// A connection over a fresh fake channel whose set-up ends as `setUp`
// says; `channel` is set to the fake.
inline std::unique_ptr<TcpConnection> fakeConnection(FakeChannel*& channel,
                                                     FakeSetUp setUp = {}) {
  auto fake = std::make_unique<FakeChannel>();
  fake->setUpAs = std::move(setUp);
  channel = fake.get();
  return std::make_unique<TcpConnection>(std::move(fake));
}

}  // namespace corvane::test
