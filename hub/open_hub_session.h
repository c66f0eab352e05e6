#pragma once
// Where a login on a hub begins, whatever the hub speaks: the one place
// that makes the connection and the client for the protocol configured.

#include <memory>
#include <string>

#include "hub/hub_protocol.h"
#include "hub/hub_session.h"
#include "platform/tick.h"
#include "util/text_encoding.h"

namespace corvane {

// What a login needs to know of the hub and of itself.
struct HubLogin {
  HubProtocol protocol = HubProtocol::Nmdc;
  std::string address;  // a host name or a literal address
  int port = 0;
  std::string nick;
  std::string version;  // the program and its version, as "corvane 1.4.0" (ADC names it)
  // What an NMDC hub speaks (see `HubClient`); ADC is UTF-8 whatever this says.
  TextEncoding encoding;
  // For a protocol inside TLS, the key print the hub's certificate must
  // have ("SHA256/...", see net/key_print.h); empty trusts any.
  std::string keyPrint;
};

// A client that starts connecting to the hub at once and never blocks
// (see `TcpConnection`: the connect is bounded by its time limit; a
// failure shows through `isConnected` and `connectFailure`): an NMDC
// `HubClient` or an `AdcClient`. For NMDCS and ADCS the connection runs
// over TLS (`tlsLayer`, named to the hub by `address`, pinning
// `keyPrint`), its handshake within the connect bound: a failed handshake
// shows through `tlsFailure`, a refused certificate through `refusedPeer`,
// and nothing of the login leaves before the handshake is done. An ADC
// login draws its private ID from the system's secure generator at each
// call (all zero bytes should the generator fail). `clock` times the connect and the pace of its texts.
std::unique_ptr<HubSession> openHubSession(const HubLogin& login, const Clock& clock);

}  // namespace corvane
