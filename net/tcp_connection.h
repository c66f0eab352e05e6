#pragma once
// One client TCP connection: what arrives is read straight into its owner's
// buffer, what is given to it waits until sent. Connecting never blocks:
// the host name is looked up beside the loop, its addresses are raced while
// the owner goes on, and the whole is bounded by `connectTimeoutMs`. It
// never reports an error in words: every failure leaves it never opened or
// closes it for good, and a connect that failed says why
// (`connectFailure`, in words through `connectFailureText`).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/address_lookup.h"
#include "net/byte_channel.h"
#include "net/connect_failure.h"
#include "net/connector.h"
#include "net/wait_set.h"
#include "platform/socket.h"
#include "platform/tick.h"

namespace corvane {

class TcpConnection {
 public:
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

  // Uses an already connected stream (tests, fuzzing). A null channel gives
  // a connection that never opened.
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

  // Why the connect failed, once it has (the connection is then closed):
  // NoSuchHost when the look-up found no address; HostUnreachable when no
  // look-up thread was free (the name may be fine, but it could not be
  // looked up, so the host could not be reached); TimedOut when the connect
  // was not done within `connectTimeoutMs`, unless an address had already
  // failed in a way that tells more; otherwise the most telling cause among
  // the addresses tried (`moreTelling`: a refusal by one address before a
  // time-out of another). None while connecting, for a connection that
  // connected (also once it has closed since), one made from a channel, and
  // one its owner closed while connecting.
  platform::ConnectFailure connectFailure() const { return failure_; }

  // While connecting, moves the connect on (and closes on failure or
  // time-out); once connected, one non-blocking read of at most `capacity`
  // bytes into `buffer`. Returns how many bytes were written (zero bytes
  // among them included); 0 when none had arrived, when not open, when
  // `capacity` is 0 (nothing is read, and the connection stays open), or
  // when the read found the peer's close or an error (which closes the
  // connection). A peer that sends faster than the owner reads waits in the
  // stream: nothing is kept here.
  std::size_t receiveInto(char* buffer, std::size_t capacity);

  // Queues `text` behind anything not yet sent and sends as much as the
  // socket takes now (nothing while connecting); the rest goes out in order
  // at later `flush` calls. Dropped when not open. A socket error closes the
  // connection.
  void sendText(std::string_view text);

  // While connecting, moves the connect on as `receiveInto` does; then sends
  // as much of the queued output as the socket takes without blocking.
  // Does nothing when not open.
  void flush();

  // True while given bytes are still waiting to be sent.
  bool hasPendingOutput() const;

  // Adds to `set` what would move this connection on: while looking up, a
  // socket the look-up makes readable when it is done; while connecting,
  // every attempt's socket and the moment the next address is due; once
  // connected, its socket for reading, and for writing while output waits;
  // and the connect's deadline. Nothing when closed.
  void addWaits(WaitSet& set) const;

  // Closes the stream if open (a connect in progress is abandoned); queued
  // output is dropped.
  void close();

 private:
  enum class Stage { LookingUp, Connecting, Connected, Closed };

  void moveConnectOn();
  // Closes a connect that has failed for `failure`.
  void fail(platform::ConnectFailure failure);
  // Starts racing `addresses` at `now`; closes when there is none.
  void startConnecting(std::vector<platform::SocketAddress> addresses, std::uint32_t now);

  Stage stage_ = Stage::Closed;
  platform::ConnectFailure failure_ = platform::ConnectFailure::None;
  Clock clock_;
  std::uint32_t connectStart_ = 0;
  std::unique_ptr<AddressLookup> lookup_;
  std::unique_ptr<Connector> connector_;
  std::unique_ptr<ByteChannel> channel_;
  std::string pending_;
  std::size_t pendingOffset_ = 0;
};

}  // namespace corvane
