#pragma once
// A TLS client session over another stream (the socket of a connection),
// as a stream itself: a TcpConnection runs over it unchanged. The handshake
// is its set-up, moved on by the connection's pumps without blocking and
// bounded by the connection's connect bound. The server's certificate is
// judged by its key print alone, never by a certificate authority (hub
// certificates are made by their owners): with a key print pinned, a
// server showing another one is refused before a byte of the owner's is
// sent.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "net/byte_channel.h"
#include "platform/tls_session.h"

namespace corvane {

class TlsChannel final : public ByteChannel {
 public:
  // Starts a handshake over the connected `inner` stream, naming
  // `serverName` to the server unless it is an address literal or empty.
  // With `pinnedKeyPrint` set (a key print as `canonicalKeyPrint` takes
  // it), a server whose certificate has another key print ends the set-up
  // as WrongPeer; a pinned text that is no key print refuses every server.
  // Sends nothing until the first `setUp`.
  TlsChannel(std::unique_ptr<ByteChannel> inner, const std::string& serverName,
             const std::string& pinnedKeyPrint);
  ~TlsChannel() override;

  // Moves the handshake on: writes what it has for the server, reads what
  // has arrived, as far as both go now. Failed (with `setUpFailure`) when
  // the server closed or the stream failed before it was done, when what
  // the server sent is no TLS, or when the server refused it.
  SetUpState setUp() override;
  std::string setUpFailure() const override { return failureText_; }
  std::string peerKeyPrint() const override { return keyPrint_; }

  // Plain text in and out once the set-up is Ready (Failed before). A
  // receive reads the socket at most once; a send encrypts at most one
  // record and waits (WouldBlock) while the records before it have not all
  // left.
  IoResult receive(char* buffer, std::size_t capacity) override;
  IoResult send(const char* data, std::size_t length) override;
  // Sends the notice that ends the session in order when there is room for
  // it now, then closes the stream.
  void close() override;
  const platform::Socket* socket() const override { return inner_->socket(); }

  bool holdsOutput() const override { return heldOffset_ < held_.size(); }
  bool flushHeld() override;
  bool holdsInput() const override { return readMayFindMore_; }

 private:
  SetUpState fail(std::string reason);
  // Moves what the session has for the server into `held_` and writes as
  // much of it as the stream takes; false when the stream failed.
  bool pushOutgoing();

  std::unique_ptr<ByteChannel> inner_;
  platform::TlsSession session_;
  std::string pinned_;
  bool pinValid_ = false;
  SetUpState state_ = SetUpState::InProgress;
  bool closed_ = false;
  std::string failureText_;
  std::string keyPrint_;
  std::string held_;
  std::size_t heldOffset_ = 0;
  std::vector<char> readBuffer_;
  std::size_t bytesReceived_ = 0;  // during the handshake
  bool readMayFindMore_ = false;
};

// What a TcpConnection puts over its socket for a TLS connection to
// `serverName`, pinning `pinnedKeyPrint` when it is not empty.
ChannelLayer tlsLayer(const std::string& serverName, const std::string& pinnedKeyPrint);

}  // namespace corvane
