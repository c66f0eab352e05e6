#pragma once
// The client side of one TLS session, as the system's TLS library runs it,
// kept apart from any socket: bytes that arrived from the server go in,
// bytes for the server come out, and the caller carries them over its own
// stream. Nothing here blocks or waits, and no certificate authority is
// consulted: the server's certificate is handed out for the caller to
// judge. TLS 1.2 is the oldest version spoken.

#include <cstddef>
#include <memory>
#include <string>

#include "platform/socket.h"

namespace corvane::platform {

// Where a handshake stands.
enum class TlsState {
  InProgress,  // more bytes from the server are needed (or bytes for it wait)
  Done,        // the session carries data now
  Failed,      // the handshake failed; `TlsSession::failure` says why
};

// Why a session failed, as far as the library tells.
enum class TlsFailure {
  None,           // nothing failed
  NotStarted,     // the library could not set up a session at all
  NotTls,         // what the server sent is not TLS
  Refused,        // the server ended the handshake: no version or cipher in common, or it objected
  NoCertificate,  // the server showed no certificate
  Other,          // any other failure of the protocol
};

class TlsSession {
 public:
  // A session that will name `serverName` to the server (empty: no name,
  // as for an address literal). Has produced nothing yet; the first
  // `handshake` call writes the client's opening message. On a system whose
  // library cannot make a session, every call fails with NotStarted.
  explicit TlsSession(const std::string& serverName);
  ~TlsSession();
  TlsSession(const TlsSession&) = delete;
  TlsSession& operator=(const TlsSession&) = delete;

  // Takes `length` bytes that arrived from the server, kept in order for
  // the next `handshake` or `read`.
  void putIncoming(const char* data, std::size_t length);

  // Appends to `out` everything the session has for the server since the
  // last call, and forgets it here.
  void takeOutgoing(std::string& out);

  // Moves the handshake on with what has arrived. InProgress while it needs
  // more (what it has for the server is in `takeOutgoing`), Done once it is
  // complete (from then on, and bytes that arrived after it wait for
  // `read`), Failed when it failed (from then on; the server may be owed an
  // alert, in `takeOutgoing`).
  TlsState handshake();

  // Decrypts into `buffer` at most `capacity` bytes of what the server
  // sent. Done with the count (at least 1), WouldBlock when no whole record
  // is in yet, Closed once the server ended the session in order, Failed on
  // a broken record or before the handshake is done. Nothing is lost when
  // `capacity` is smaller than a record: the rest comes at the next call.
  IoResult read(char* buffer, std::size_t capacity);

  // Encrypts up to `length` bytes into records for `takeOutgoing`. Done
  // with the count taken (all of a short text, at most one record's worth
  // of a long one); Failed before the handshake is done or after a failure.
  IoResult write(const char* data, std::size_t length);

  // Writes the notice that ends the session in order (for `takeOutgoing`).
  // Afterwards `read` and `write` fail.
  void shutdown();

  // The certificate the server showed, as its DER bytes, once the
  // handshake is done; empty before or when it showed none.
  std::string peerCertificate() const;

  TlsFailure failure() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace corvane::platform
