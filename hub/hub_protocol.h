#pragma once
// The protocols a hub may speak, as the configuration names them.

#include <string_view>

namespace corvane {

enum class HubProtocol {
  Nmdc,     // the older Direct Connect protocol: messages ended by '|'
  Adc,      // the newer one: messages ended by a newline
  NmdcTls,  // NMDC inside TLS from the first byte ("nmdcs://" addresses)
  AdcTls,   // ADC inside TLS from the first byte ("adcs://" addresses)
};

// The protocol's name as the configuration and the banner write it:
// "NMDC", "ADC", "NMDCS", "ADCS".
std::string_view hubProtocolName(HubProtocol protocol);

// The protocol `name` names, ignoring ASCII letter case; false, with
// `protocol` unchanged, for any other text.
bool parseHubProtocol(std::string_view name, HubProtocol& protocol);

// True for the protocols carried inside TLS.
bool runsOverTls(HubProtocol protocol);

}  // namespace corvane
