#pragma once
// One client TCP connection: what arrives is read straight into its owner's
// buffer, what is given to it waits until sent. Connecting never blocks:
// the host name is looked up beside the loop, its addresses are raced while
// the owner goes on, a layer over the socket (TLS) is set up, and the whole
// is bounded by `connectTimeoutMs`. Every failure leaves it never opened or
// closes it for good; a connect that failed says why (`connectFailure`, in
// words through `connectFailureText`), and so does a layer whose set-up
// failed (`setUpFailure`, `refusedPeer`).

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
  // Longest time from the start of a connection to its connect, look-up,
  // every address's attempt and the layer's set-up (a TLS handshake)
  // included: a host that drops packets would otherwise hold a connect for
  // the system's own time-out (about two minutes on Linux), and a server
  // that never answers a handshake would hold it for ever.
  static constexpr std::uint32_t connectTimeoutMs = 10000;

  // Starts connecting to `host` (a literal IPv4 or IPv6 address, or a host
  // name, looked up by `resolver` as `AddressLookup` does: on a thread of
  // its own, or joined to the look-up of the same name and port in flight)
  // on the low 16 bits of `port`. The addresses are raced as `Connector`
  // does: the next one starts `Connector::attemptDelayMs` after the one
  // before, or at once when that one failed. Never blocks. The connection
  // counts as open from here; a look-up that finds no thread free or no
  // address, addresses that all fail, or a connect not done
  // `connectTimeoutMs` after this call by `clock`, closes it. With a
  // `layer`, the connected socket's stream is handed to it and the
  // connection runs over what it returns, once that is set up (within the
  // same bound); nothing given to `sendText` leaves before.
  TcpConnection(const std::string& host, int port, Clock clock,
                Resolver resolver = platform::resolveHost, ChannelLayer layer = nullptr);

  // Uses an already connected stream (tests, fuzzing), setting it up
  // without a time bound when it needs it. A null channel gives a
  // connection that never opened.
  explicit TcpConnection(std::unique_ptr<ByteChannel> channel);

  // Closes the connection if it is still open.
  ~TcpConnection();

  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // True from the start of the connection (connecting included) until it
  // failed or closed.
  bool isOpen() const;

  // True while the host is looked up, the connect runs or the layer over
  // the socket is set up.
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

  // Why the set-up of the layer over the connected socket failed, once it
  // has (the connection is then closed), in words for a status line: the
  // layer's own (`ByteChannel::setUpFailure`), or "timed out" when it was
  // not done within `connectTimeoutMs`. Empty otherwise, and when the layer
  // refused the peer.
  const std::string& setUpFailure() const { return setUpFailure_; }

  // True once the layer refused the peer it found (a certificate whose key
  // print is not the one pinned); the connection is then closed, and
  // nothing given to `sendText` was sent.
  bool refusedPeer() const { return refusedPeer_; }

  // The key print of the peer's certificate, once the layer's set-up has
  // seen it (kept after a close); empty for a connection without one.
  const std::string& peerKeyPrint() const { return peerKeyPrint_; }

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

  // True while given bytes are still waiting to be sent (by this
  // connection or by its layer).
  bool hasPendingOutput() const;

  // Adds to `set` what would move this connection on: while looking up, a
  // socket the look-up makes readable when it is done; while connecting,
  // every attempt's socket and the moment the next address is due; while
  // the layer is set up, its socket for reading, and for writing while the
  // layer has bytes waiting; once connected, its socket for reading, and
  // for writing while output waits, and no wait at all while the layer
  // holds bytes already read; and the connect's deadline. Nothing when
  // closed.
  void addWaits(WaitSet& set) const;

  // Closes the stream if open (a connect in progress is abandoned); queued
  // output is dropped.
  void close();

 private:
  enum class Stage { LookingUp, Connecting, SettingUp, Connected, Closed };

  void moveConnectOn();
  // Moves the layer's set-up on; connected once it is Ready.
  void moveSetUpOn();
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
  ChannelLayer layer_;
  std::unique_ptr<ByteChannel> channel_;
  std::string setUpFailure_;
  bool refusedPeer_ = false;
  std::string peerKeyPrint_;
  std::string pending_;
  std::size_t pendingOffset_ = 0;
};

}  // namespace corvane
