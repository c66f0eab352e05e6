#include "net/tcp_connection.h"

#include <utility>

namespace corvane {

TcpConnection::TcpConnection(const std::string& host, int port, Clock clock, Resolver resolver,
                             ChannelLayer layer)
    : clock_(std::move(clock)), layer_(std::move(layer)) {
  connectStart_ = clock_();
  const auto port16 = static_cast<std::uint16_t>(port & 0xFFFF);
  platform::SocketAddress literal;
  if (platform::numericAddress(host, port16, literal)) {
    // A literal address needs no look-up and no thread.
    startConnecting({literal}, connectStart_);
  } else {
    stage_ = Stage::LookingUp;
    lookup_ = std::make_unique<AddressLookup>(host, port16, std::move(resolver));
  }
  moveConnectOn();
}

TcpConnection::TcpConnection(std::unique_ptr<ByteChannel> channel) : channel_(std::move(channel)) {
  if (channel_ == nullptr) return;
  stage_ = Stage::SettingUp;
  moveSetUpOn();
}

TcpConnection::~TcpConnection() { close(); }

bool TcpConnection::isOpen() const { return stage_ != Stage::Closed; }

bool TcpConnection::isConnecting() const {
  return stage_ == Stage::LookingUp || stage_ == Stage::Connecting || stage_ == Stage::SettingUp;
}

void TcpConnection::startConnecting(std::vector<platform::SocketAddress> addresses,
                                    std::uint32_t now) {
  if (addresses.empty()) {
    // The name did not resolve, or it could not be looked up at all.
    const bool noThread = lookup_ != nullptr && lookup_->hadNoThread();
    fail(noThread ? platform::ConnectFailure::HostUnreachable
                  : platform::ConnectFailure::NoSuchHost);
    return;
  }
  connector_ = std::make_unique<Connector>(std::move(addresses), now);
  stage_ = Stage::Connecting;
}

void TcpConnection::moveConnectOn() {
  // One reading of the clock for the whole step: the race and the bound
  // see the same moment.
  const std::uint32_t now = clock_ ? clock_() : 0;
  if (stage_ == Stage::SettingUp) moveSetUpOn();
  if (stage_ == Stage::LookingUp && lookup_->isDone()) {
    startConnecting(lookup_->takeAddresses(), now);
    lookup_.reset();
  }
  if (stage_ == Stage::Connecting) {
    switch (connector_->moveOn(now)) {
      case platform::ConnectState::Connected:
        channel_ = socketChannel(connector_->takeConnected());
        connector_.reset();
        if (layer_) channel_ = layer_(std::move(channel_));
        stage_ = Stage::SettingUp;
        moveSetUpOn();
        if (stage_ != Stage::SettingUp) return;
        break;
      case platform::ConnectState::Failed:
        fail(connector_->failure());  // every address refused or unreachable
        return;
      case platform::ConnectState::InProgress:
        break;
    }
  }
  // A connection made from a channel has no clock, and no bound.
  if (!clock_) return;
  if (stage_ == Stage::SettingUp && msLeft(connectStart_, now, connectTimeoutMs) == 0) {
    setUpFailure_ = connectFailureText(platform::ConnectFailure::TimedOut);
    close();
    return;
  }
  if (isConnecting() && msLeft(connectStart_, now, connectTimeoutMs) == 0) {
    // An address that refused, say, while another still hangs tells more
    // than the bound does.
    const platform::ConnectFailure tried =
        connector_ != nullptr ? connector_->failure() : platform::ConnectFailure::None;
    fail(moreTelling(platform::ConnectFailure::TimedOut, tried));
  }
}

void TcpConnection::moveSetUpOn() {
  const SetUpState state = channel_->setUp();
  peerKeyPrint_ = channel_->peerKeyPrint();
  switch (state) {
    case SetUpState::InProgress:
      return;
    case SetUpState::Ready:
      stage_ = Stage::Connected;
      flush();  // what was given while connecting goes out now
      return;
    case SetUpState::Failed:
      setUpFailure_ = channel_->setUpFailure();
      break;
    case SetUpState::WrongPeer:
      refusedPeer_ = true;
      break;
  }
  close();
}

void TcpConnection::fail(platform::ConnectFailure failure) {
  failure_ = failure != platform::ConnectFailure::None ? failure : platform::ConnectFailure::Other;
  close();
}

std::size_t TcpConnection::receiveInto(char* buffer, std::size_t capacity) {
  if (isConnecting()) moveConnectOn();
  // A read with no room reads nothing from a socket, which is how the
  // peer's close looks: it must not be taken for one.
  if (stage_ != Stage::Connected || capacity == 0) return 0;
  const IoResult result = channel_->receive(buffer, capacity);
  if (result.status == IoStatus::Closed || result.status == IoStatus::Failed) close();
  return result.status == IoStatus::Done ? result.count : 0;
}

void TcpConnection::sendText(std::string_view text) {
  if (!isOpen()) return;
  pending_.append(text);
  flush();
}

void TcpConnection::flush() {
  if (isConnecting()) moveConnectOn();
  if (stage_ == Stage::Connected && !channel_->flushHeld()) close();
  while (stage_ == Stage::Connected && pendingOffset_ < pending_.size()) {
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

bool TcpConnection::hasPendingOutput() const {
  return pendingOffset_ < pending_.size() ||
         (stage_ == Stage::Connected && channel_->holdsOutput());
}

void TcpConnection::addWaits(WaitSet& set) const {
  const std::uint32_t now = isConnecting() && clock_ ? clock_() : 0;
  switch (stage_) {
    case Stage::Closed:
      return;
    case Stage::LookingUp:
      lookup_->addWaits(set);
      set.wakeWithin(msLeft(connectStart_, now, connectTimeoutMs));
      return;
    case Stage::Connecting:
      connector_->addWaits(set, now);
      set.wakeWithin(msLeft(connectStart_, now, connectTimeoutMs));
      return;
    case Stage::SettingUp:
      set.addSocket(channel_->socket(), true, channel_->holdsOutput());
      if (clock_) set.wakeWithin(msLeft(connectStart_, now, connectTimeoutMs));
      return;
    case Stage::Connected:
      set.addSocket(channel_->socket(), true, hasPendingOutput());
      if (channel_->holdsInput()) set.wakeWithin(0);
      return;
  }
}

void TcpConnection::close() {
  if (stage_ == Stage::Closed) return;
  if (channel_ != nullptr) channel_->close();
  connector_.reset();  // attempts still running are abandoned
  lookup_.reset();
  stage_ = Stage::Closed;
  pending_.clear();
  pendingOffset_ = 0;
}

}  // namespace corvane
