#include "net/tls_channel.h"

#include <utility>

#include "net/key_print.h"

namespace corvane {
namespace {

// Room for one whole TLS record (16 KiB of text and what protects it), so
// that a record never needs two reads of the socket.
constexpr std::size_t readChunk = 16384 + 2048;

const char* failureWords(platform::TlsFailure failure) {
  switch (failure) {
    case platform::TlsFailure::NotStarted:
      return "TLS could not be started on this system";
    case platform::TlsFailure::NotTls:
      return "the server does not speak TLS";
    case platform::TlsFailure::Refused:
      return "the server refused the handshake";
    case platform::TlsFailure::NoCertificate:
      return "the server showed no certificate";
    case platform::TlsFailure::None:
    case platform::TlsFailure::Other:
      break;
  }
  return "the handshake failed";
}

// Whether `bytes`, the server's first ones from `offset` on, may begin a
// TLS record: a handshake message or an alert, of major version 3. What
// else a server sends first (a hub's greeting, an HTTP answer) is refused
// at once, instead of being waited on as the start of a long record.
bool mayBeginTls(const char* bytes, std::size_t count, std::size_t offset) {
  for (std::size_t at = offset; at < 2 && at - offset < count; ++at) {
    const auto byte = static_cast<unsigned char>(bytes[at - offset]);
    if (at == 0 && byte != 0x16 && byte != 0x15) return false;
    if (at == 1 && byte != 0x03) return false;
  }
  return true;
}

// Only a host name is named to the server: an address literal is no name.
std::string nameToSend(const std::string& serverName) {
  platform::SocketAddress ignored;
  return platform::numericAddress(serverName, 0, ignored) ? std::string() : serverName;
}

}  // namespace

TlsChannel::TlsChannel(std::unique_ptr<ByteChannel> inner, const std::string& serverName,
                       const std::string& pinnedKeyPrint)
    : inner_(std::move(inner)), session_(nameToSend(serverName)), readBuffer_(readChunk) {
  if (!pinnedKeyPrint.empty()) {
    pinValid_ = canonicalKeyPrint(pinnedKeyPrint, pinned_);
    if (!pinValid_) pinned_ = pinnedKeyPrint;
  }
}

TlsChannel::~TlsChannel() { close(); }

SetUpState TlsChannel::fail(std::string reason) {
  failureText_ = std::move(reason);
  state_ = SetUpState::Failed;
  return state_;
}

bool TlsChannel::pushOutgoing() {
  session_.takeOutgoing(held_);
  return flushHeld();
}

bool TlsChannel::flushHeld() {
  while (heldOffset_ < held_.size()) {
    const IoResult result = inner_->send(held_.data() + heldOffset_, held_.size() - heldOffset_);
    if (result.status == IoStatus::Done && result.count > 0) {
      heldOffset_ += result.count;
      continue;
    }
    if (result.status == IoStatus::Failed || result.status == IoStatus::Closed) return false;
    break;  // the socket is full: the rest waits for room
  }
  if (heldOffset_ >= held_.size()) {
    held_.clear();
    heldOffset_ = 0;
  }
  return true;
}

SetUpState TlsChannel::setUp() {
  if (state_ != SetUpState::InProgress || closed_) return state_;
  for (;;) {
    const platform::TlsState step = session_.handshake();
    const bool streamOk = pushOutgoing();  // an alert on failure goes out too
    if (step == platform::TlsState::Failed) return fail(failureWords(session_.failure()));
    if (!streamOk) return fail("the connection failed during the handshake");
    if (step == platform::TlsState::Done) {
      keyPrint_ = keyPrintOf(session_.peerCertificate());
      if (keyPrint_.empty()) return fail(failureWords(platform::TlsFailure::NoCertificate));
      if (!pinned_.empty() && (!pinValid_ || keyPrint_ != pinned_)) {
        state_ = SetUpState::WrongPeer;
        return state_;
      }
      state_ = SetUpState::Ready;
      // Records that came with the end of the handshake are there to read.
      readMayFindMore_ = true;
      return state_;
    }
    const IoResult in = inner_->receive(readBuffer_.data(), readBuffer_.size());
    switch (in.status) {
      case IoStatus::Done:
        if (in.count == 0) return state_;
        if (!mayBeginTls(readBuffer_.data(), in.count, bytesReceived_)) {
          return fail(failureWords(platform::TlsFailure::NotTls));
        }
        bytesReceived_ += in.count;
        session_.putIncoming(readBuffer_.data(), in.count);
        continue;
      case IoStatus::WouldBlock:
        return state_;
      case IoStatus::Closed:
        return fail("the server closed the connection during the handshake");
      case IoStatus::Failed:
        break;
    }
    return fail("the connection failed during the handshake");
  }
}

IoResult TlsChannel::receive(char* buffer, std::size_t capacity) {
  if (state_ != SetUpState::Ready || closed_) return {IoStatus::Failed, 0};
  if (capacity == 0) return {IoStatus::Done, 0};
  // What the session already holds comes first; the socket is read once,
  // only when that is not a whole record.
  for (bool socketRead = false;; socketRead = true) {
    const IoResult plain = session_.read(buffer, capacity);
    // Reading may have made the session answer (a key update).
    if (!pushOutgoing()) return {IoStatus::Failed, 0};
    if (plain.status != IoStatus::WouldBlock) {
      readMayFindMore_ = plain.status == IoStatus::Done;
      return plain;
    }
    readMayFindMore_ = false;
    if (socketRead) return plain;
    const IoResult in = inner_->receive(readBuffer_.data(), readBuffer_.size());
    if (in.status != IoStatus::Done || in.count == 0) return in;
    session_.putIncoming(readBuffer_.data(), in.count);
  }
}

IoResult TlsChannel::send(const char* data, std::size_t length) {
  if (state_ != SetUpState::Ready || closed_) return {IoStatus::Failed, 0};
  if (!flushHeld()) return {IoStatus::Failed, 0};
  if (holdsOutput()) return {IoStatus::WouldBlock, 0};
  const IoResult result = session_.write(data, length);
  if (result.status == IoStatus::Failed) return result;
  if (!pushOutgoing()) return {IoStatus::Failed, 0};
  return result;
}

void TlsChannel::close() {
  if (closed_) return;
  closed_ = true;
  if (state_ == SetUpState::Ready) {
    session_.shutdown();
    pushOutgoing();  // no waiting for room: the close goes on regardless
  }
  readMayFindMore_ = false;
  held_.clear();
  heldOffset_ = 0;
  inner_->close();
}

ChannelLayer tlsLayer(const std::string& serverName, const std::string& pinnedKeyPrint) {
  return [serverName, pinnedKeyPrint](std::unique_ptr<ByteChannel> inner) {
    return std::unique_ptr<ByteChannel>(
        std::make_unique<TlsChannel>(std::move(inner), serverName, pinnedKeyPrint));
  };
}

}  // namespace corvane
