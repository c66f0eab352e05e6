#pragma once
// Reading one ADC message (a line without its newline) into its parts: the
// type letter that says who it is from and to, the command, the session
// IDs its type carries and its parameters, still escaped. A function of a
// byte range: no socket, no state.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One message, as views into the text it was read from: valid as long as
// that text.
struct AdcMessage {
  // 'B' broadcast, 'C' client to client, 'D' direct, 'E' direct and echoed,
  // 'F' broadcast to those with given features, 'H' to the hub, 'I' from
  // the hub, 'U' over UDP.
  char type = '\0';
  std::string_view command;  // the three letters after the type, as "INF"
  // The sender's session ID (four base32 digits) for B, D, E and F; for U
  // the sender's client ID. Empty for C, H and I.
  std::string_view source;
  // The recipient's session ID for D and E; empty otherwise.
  std::string_view target;
  // For F, the feature list ("+TCP4-NAT0"); empty otherwise.
  std::string_view features;
  // The parameters after those, in order, each as it came (escaped);
  // two spaces in a row give an empty one.
  std::vector<std::string_view> parameters;
};

// Longest line `parseAdcMessage` reads; ADC hubs take messages of a few
// KiB, so a longer one is no message of theirs.
constexpr std::size_t maxAdcMessageBytes = 256u * 1024u;

// Reads `line` (no newline) into `message`: true when it begins with a
// known type letter and three letters or digits, then, each after one
// space, the session IDs its type carries (each four bytes, none a space;
// a client ID of at least one byte for U; a feature list for F) and the
// parameters. False when any of that is missing, a session ID has another
// length, or `line` is longer than `maxAdcMessageBytes`: `message` is then
// left as an empty message (type '\0', no parameters). The parameter list
// keeps its room from one message to the next.
bool parseAdcMessage(std::string_view line, AdcMessage& message);

// The value after the two-letter `name` of the first parameter at or after
// `from` that begins with it (escaped, possibly empty), in `value`: true
// then. False, with `value` unchanged, when no such parameter is there.
bool findAdcField(const AdcMessage& message, std::string_view name, std::string_view& value,
                  std::size_t from = 0);

// The session ID `sid` (four bytes) as a number that keys tables; any
// other length gives 0, which no session ID gives.
unsigned adcSidKey(std::string_view sid);

// Appends the session ID whose key (`adcSidKey`) is `key`.
void appendAdcSid(std::string& out, unsigned key);

}  // namespace corvane
