#pragma once
// The protocols a hub may speak, as the configuration names them.

#include <string_view>

namespace corvane {

enum class HubProtocol {
  Nmdc,  // the older Direct Connect protocol: messages ended by '|'
  Adc,   // the newer one: messages ended by a newline
};

// The protocol's name as the configuration and the banner write it:
// "NMDC", "ADC".
std::string_view hubProtocolName(HubProtocol protocol);

// The protocol `name` names, ignoring ASCII letter case; false, with
// `protocol` unchanged, for any other text.
bool parseHubProtocol(std::string_view name, HubProtocol& protocol);

}  // namespace corvane
