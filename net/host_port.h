#pragma once
// A host and port written as one address for the console and for an HTTP
// Host field.

#include <string>
#include <string_view>

namespace corvane {

// "<host>:<port>", the host in brackets when it holds a colon, as only an
// IPv6 literal does ("[::1]:8080"; a port could not be told from its last
// group otherwise); a host name or an IPv4 address as it stands
// ("hub.example:411", "127.0.0.1:80"). The port in decimal as given, even
// outside 0 to 65535; the host byte for byte.
std::string formatHostPort(std::string_view host, int port);

}  // namespace corvane
