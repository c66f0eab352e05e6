#pragma once
// One client TCP connection with the bytes it received and not yet handed
// out, and the bytes given to it and not yet sent. Connecting never blocks:
// the host name is looked up beside the loop, its addresses are raced while
// the owner goes on, and the whole is bounded by `connectTimeoutMs`. It
// never reports an error in words: every failure leaves it never opened or
// closes it for good.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/address_lookup.h"
#include "net/byte_channel.h"
#include "net/connector.h"
#include "net/wait_set.h"
#include "platform/socket.h"
#include "platform/tick.h"

namespace corvane {

class TcpConnection {
 public:
  // Largest number of bytes one `receive` moves.
  static constexpr std::size_t receiveChunk = 4096;
  // Most received bytes kept until taken. A peer that sends faster than the
  // owner takes waits in the stream: reading resumes once they are taken.
  static constexpr std::size_t maxReceived = 16 * receiveChunk;
  // Longest time from the start of a connection to its connect, look-up
  // and every address's attempt included: a host that drops packets would
  // otherwise hold a connect for the system's own time-out (about two
  // minutes on Linux).
  static constexpr std::uint32_t connectTimeoutMs = 10000;

  // Starts connecting to `host` (a literal IPv4 or IPv6 address, or a host
  // name, looked up by `resolver` as `AddressLookup` does: on a thread of
  // its own, or joined to the look-up of the same name and port in flight)
  // on the low 16 bits of `port`. The addresses are raced as `Connector`
  // does: the next one starts `Connector::attemptDelayMs` after the one
  // before, or at once when that one failed. Never blocks. The connection
  // counts as open from here; a look-up that finds no thread free or no
  // address, addresses that all fail, or a connect not done
  // `connectTimeoutMs` after this call by `clock`, closes it.
  TcpConnection(const std::string& host, int port, Clock clock,
                Resolver resolver = platform::resolveHost);

  // Uses an already connected stream (tests, fuzzing); then one `receive`.
  // A null channel gives a connection that never opened.
  explicit TcpConnection(std::unique_ptr<ByteChannel> channel);

  // Closes the connection if it is still open.
  ~TcpConnection();

  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // True from the start of the connection (connecting included) until it
  // failed or closed.
  bool isOpen() const;

  // True while the host is looked up or the connect runs.
  bool isConnecting() const;

  // While connecting, moves the connect on (and closes on failure or
  // time-out). Once connected, one non-blocking read of at most
  // `receiveChunk` bytes, appended to the received bytes, never beyond
  // `maxReceived` of them; the peer's close or a socket error closes the
  // connection. Does nothing when not open or when `maxReceived` bytes wait
  // to be taken.
  void receive();

  // Every received byte not yet taken, zero bytes included; the buffer is
  // then empty. Works alike open, closed or never opened.
  std::string takeReceived();

  // The same bytes as `takeReceived`, put into `into` in place of what it
  // held. The two buffers trade places, so neither is allocated again once
  // both have grown: a reader that takes every chunk this way allocates
  // nothing per chunk.
  void takeReceived(std::string& into);

  // For owners that keep the bytes in a buffer of their own: received bytes
  // not yet taken first, else, while connecting, moves the connect on as
  // `receive` does and, once connected, one non-blocking read of at most
  // `capacity` bytes, straight into `buffer`, never through the received
  // bytes. Returns how many bytes were written (zero bytes among them
  // included); 0 when none had arrived, when not open, or when the read
  // found the peer's close or an error (which closes the connection).
  std::size_t receiveInto(char* buffer, std::size_t capacity);

  // Queues `text` behind anything not yet sent and sends as much as the
  // socket takes now (nothing while connecting); the rest goes out in order
  // at later `flush` calls. Dropped when not open. A socket error closes the
  // connection.
  void sendText(std::string_view text);

  // While connecting, moves the connect on as `receive` does; then sends as
  // much of the queued output as the socket takes without blocking.
  // Does nothing when not open.
  void flush();

  // True while given bytes are still waiting to be sent.
  bool hasPendingOutput() const;

  // Adds to `set` what would move this connection on: while looking up, a
  // socket the look-up makes readable when it is done; while connecting,
  // every attempt's socket and the moment the next address is due; once
  // connected, its socket for reading (when room is left) and for writing
  // (while output waits); and the connect's deadline. Received bytes not
  // yet taken make the wait end at once. Nothing when closed.
  void addWaits(WaitSet& set) const;

  // Closes the stream if open (a connect in progress is abandoned).
  // Received bytes stay until taken; queued output is dropped.
  void close();

 private:
  enum class Stage { LookingUp, Connecting, Connected, Closed };

  void moveConnectOn();
  // While connecting, moves the connect on; once connected, one
  // non-blocking read of at most `capacity` bytes into `buffer`, closing on
  // the peer's close or an error. The count of bytes read; 0 otherwise.
  std::size_t readSome(char* buffer, std::size_t capacity);
  // Starts racing `addresses` at `now`; closes when there is none.
  void startConnecting(std::vector<platform::SocketAddress> addresses, std::uint32_t now);

  Stage stage_ = Stage::Closed;
  Clock clock_;
  std::uint32_t connectStart_ = 0;
  std::unique_ptr<AddressLookup> lookup_;
  std::unique_ptr<Connector> connector_;
  std::unique_ptr<ByteChannel> channel_;
  std::string received_;
  std::string pending_;
  std::size_t pendingOffset_ = 0;
};

}  // namespace corvane
