#include "net/host_port.h"

namespace corvane {

std::string formatHostPort(std::string_view host, int port) {
  const bool ipv6Literal = host.find(':') != std::string_view::npos;
  std::string text;
  text.reserve(host.size() + 14);
  if (ipv6Literal) text += '[';
  text.append(host);
  if (ipv6Literal) text += ']';
  text += ':';
  text += std::to_string(port);
  return text;
}

}  // namespace corvane
