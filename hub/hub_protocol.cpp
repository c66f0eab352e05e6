#include "hub/hub_protocol.h"

#include "util/ascii_case.h"

namespace corvane {

std::string_view hubProtocolName(HubProtocol protocol) {
  switch (protocol) {
    case HubProtocol::Nmdc:
      return "NMDC";
    case HubProtocol::Adc:
      return "ADC";
  }
  return "NMDC";
}

bool parseHubProtocol(std::string_view name, HubProtocol& protocol) {
  for (HubProtocol known : {HubProtocol::Nmdc, HubProtocol::Adc}) {
    if (equalsIgnoringAsciiCase(name, hubProtocolName(known))) {
      protocol = known;
      return true;
    }
  }
  return false;
}

}  // namespace corvane
