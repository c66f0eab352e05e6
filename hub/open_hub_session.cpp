#include "hub/open_hub_session.h"

#include <cstdint>

#include "hub/adc_client.h"
#include "hub/hub_client.h"
#include "net/tcp_connection.h"
#include "net/tls_channel.h"
#include "platform/random.h"

namespace corvane {
namespace {

constexpr std::size_t pidBytes = 24;  // the size of a Tiger hash, as ADC clients draw it

}  // namespace

std::unique_ptr<HubSession> openHubSession(const HubLogin& login, const Clock& clock) {
  auto connection = std::make_unique<TcpConnection>(
      login.address, login.port, clock, platform::resolveHost,
      runsOverTls(login.protocol) ? tlsLayer(login.address, login.keyPrint) : nullptr);
  switch (login.protocol) {
    case HubProtocol::Adc:
    case HubProtocol::AdcTls: {
      std::uint8_t random[pidBytes] = {};
      platform::secureRandomBytes(random, pidBytes);
      AdcIdentity identity{login.nick, login.version,
                           std::string(reinterpret_cast<const char*>(random), pidBytes)};
      return std::make_unique<AdcClient>(std::move(connection), login.address, std::move(identity),
                                         clock);
    }
    case HubProtocol::Nmdc:
    case HubProtocol::NmdcTls:
      break;
  }
  return std::make_unique<HubClient>(std::move(connection), login.address, login.nick, clock,
                                     login.encoding);
}

}  // namespace corvane
