#pragma once
// Connects to one of a host's addresses by racing them, as Happy Eyeballs
// (RFC 8305) does: an address whose connect has not finished after
// `attemptDelayMs` gets the next one started beside it, and the first to
// connect wins. A host whose first address drops packets (a broken IPv6
// route) is thus reached through the next address at once, instead of after
// the whole connect bound. It never blocks; the owner bounds the whole.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/wait_set.h"
#include "platform/socket.h"

namespace corvane {

class Connector {
 public:
  // How long an attempt runs alone before the next address is started
  // beside it. It bites on a host whose first address never answers: its
  // next address is connected this much after the first attempt. Shorter
  // would open needless second connects to hosts that are merely far away.
  static constexpr std::uint32_t attemptDelayMs = 250;
  // Most attempts running at once; the next address waits for one of them
  // to fail. Bites on a name with dozens of addresses, none answering: the
  // loop's one wait watches every attempt's socket, and on Windows it can
  // watch only `platform::maxSocketWaits` of them, for the hub and the WebUI
  // together.
  static constexpr std::size_t maxAttemptsAtOnce = 8;

  // Starts the first attempt at `now` (a tick), on the first of `addresses`
  // once `interleaveFamilies` has ordered them. Never blocks. With no
  // address (or none that can be started), `moveOn` reports Failed, and
  // `failure` says NoSuchHost (no address) or why the starts failed.
  Connector(std::vector<platform::SocketAddress> addresses, std::uint32_t now);

  // Closes every attempt still running.
  ~Connector();
  Connector(const Connector&) = delete;
  Connector& operator=(const Connector&) = delete;

  // Moves the race on at `now`: the first attempt whose connect has
  // succeeded wins, and every other attempt is closed; an attempt that
  // failed is closed and the next address started at once; and the next
  // address is started once `attemptDelayMs` has passed since the last one
  // was. InProgress while attempts run or addresses are left, Connected
  // once one has won (`takeConnected` hands it out), Failed once every
  // address has failed. Never blocks.
  platform::ConnectState moveOn(std::uint32_t now);

  // The connected socket once `moveOn` said Connected; handed out once, not
  // valid otherwise.
  platform::Socket takeConnected();

  // The most telling cause (`moreTelling`) among the attempts that have
  // failed so far, whatever the race does next: once `moveOn` said Failed,
  // why the host could not be reached. None while no attempt has failed.
  platform::ConnectFailure failure() const { return failure_; }

  // Adds to `set` every attempt's socket as a connecting one and, while
  // addresses are left, the moment the next one is due after `now`.
  void addWaits(WaitSet& set, std::uint32_t now) const;

 private:
  // Starts addresses while one is due; one whose connect fails at once
  // makes the next one due.
  void startDue(std::uint32_t now);
  void noteFailure(platform::ConnectFailure failure);

  std::vector<platform::SocketAddress> addresses_;
  std::size_t next_ = 0;
  std::vector<platform::Socket> attempts_;
  platform::Socket connected_;
  bool won_ = false;
  std::uint32_t lastStart_ = 0;
  bool nextDue_ = true;
  platform::ConnectFailure failure_ = platform::ConnectFailure::None;
};

// `addresses` reordered so that the families take turns, starting with the
// first address's family; within a family the order is kept. A host whose
// first family is broken is then tried in the other one with the second
// attempt, not only after every address of the broken family.
std::vector<platform::SocketAddress> interleaveFamilies(std::vector<platform::SocketAddress> addresses);

}  // namespace corvane
