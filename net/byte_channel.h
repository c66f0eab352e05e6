#pragma once
// The byte stream under a TcpConnection: a connected socket in the program,
// a TLS session over one, an in-memory fake in tests and fuzz targets. A
// stream may need setting up (a handshake) before it carries its owner's
// bytes, and may hold bytes of its own on either side of the socket.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/socket.h"

namespace corvane {

using platform::IoResult;
using platform::IoStatus;

// How setting up a stream before it carries its owner's bytes stands.
enum class SetUpState {
  Ready,       // it carries bytes
  InProgress,  // not yet: it waits for the peer or for room to send
  Failed,      // it never will; `setUpFailure` says why
  WrongPeer,   // the peer is not the one expected (its key print differs);
               // nothing of the owner's was sent, and it never will be
};

class ByteChannel {
 public:
  virtual ~ByteChannel() = default;
  // One non-blocking read of at most `capacity` bytes.
  virtual IoResult receive(char* buffer, std::size_t capacity) = 0;
  // One non-blocking write of up to `length` bytes.
  virtual IoResult send(const char* data, std::size_t length) = 0;
  // Ends the stream in both directions; later calls fail.
  virtual void close() = 0;
  // The socket under the stream, for a wait on several at once; null for a
  // stream that is not a socket, which no wait watches: its owner reads and
  // writes it whenever it likes.
  virtual const platform::Socket* socket() const { return nullptr; }

  // Moves the set-up on as far as it goes without blocking; `receive` and
  // `send` fail until it is Ready. Once it is not InProgress it stays as it
  // is. Ready at once for a stream with nothing to set up.
  virtual SetUpState setUp() { return SetUpState::Ready; }

  // Why the set-up failed, in words for a status line; empty unless
  // `setUp` said Failed.
  virtual std::string setUpFailure() const { return {}; }

  // The key print of the peer's certificate ("SHA256/...", see
  // key_print.h) once the set-up has seen it, kept after a close; empty for
  // a stream that has no certificate.
  virtual std::string peerKeyPrint() const { return {}; }

  // True while the stream holds bytes of its own for the socket that did
  // not fit yet: a wait should wake when the socket can take more, and
  // `flushHeld` then moves them on.
  virtual bool holdsOutput() const { return false; }

  // Writes the bytes the stream holds as far as the socket takes them now.
  // False when the stream failed doing so (it is then of no further use).
  virtual bool flushHeld() { return true; }

  // True when `receive` may find bytes without the socket becoming
  // readable (the stream has read more than it handed out): a wait should
  // not block then. Never true twice in a row for a stream that finds
  // nothing at the `receive` between.
  virtual bool holdsInput() const { return false; }
};

// What a connection puts over its connected socket's stream before using
// it (a TLS session), given that stream; never null.
using ChannelLayer = std::function<std::unique_ptr<ByteChannel>(std::unique_ptr<ByteChannel>)>;

// A connected socket as a channel.
std::unique_ptr<ByteChannel> socketChannel(platform::Socket socket);

}  // namespace corvane
