/*
 * Maps protocols to their configured names and back, and tells which ones use TLS.
 */
#include "hub/hub_protocol.h"

#include "util/ascii_case.h"

namespace corvane {

std::string_view hubProtocolName(HubProtocol protocol) {
  switch (protocol) {
    case HubProtocol::Nmdc:
      return "NMDC";
    case HubProtocol::Adc:
      return "ADC";
    case HubProtocol::NmdcTls:
      return "NMDCS";
    case HubProtocol::AdcTls:
      return "ADCS";
  }
  // Reached only by a value outside the enumerators.
  return "NMDC";
}

bool parseHubProtocol(std::string_view name, HubProtocol& protocol) {
  // Names come from hubProtocolName, so both directions agree; a protocol left out of this list
  // would never be recognised.
  for (HubProtocol known :
       {HubProtocol::Nmdc, HubProtocol::Adc, HubProtocol::NmdcTls, HubProtocol::AdcTls}) {
    if (equalsIgnoringAsciiCase(name, hubProtocolName(known))) {
      protocol = known;
      return true;
    }
  }
  return false;
}

bool runsOverTls(HubProtocol protocol) {
  return protocol == HubProtocol::NmdcTls || protocol == HubProtocol::AdcTls;
}

}  // namespace corvane
