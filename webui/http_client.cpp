#include "webui/http_client.h"

#include "util/format.h"
#include "webui/base64.h"

namespace corvane {

std::string buildGetRequest(const WebuiEndpoint& endpoint, std::string_view path,
                            std::string_view cookies) {
  std::string request = "GET ";
  request.append(path);
  request += " HTTP/1.1\r\n";
  // Only an IPv6 literal holds a colon; without brackets the port could
  // not be told from its last group.
  const bool ipv6Literal = endpoint.address.find(':') != std::string::npos;
  request += formatString(ipv6Literal ? "Host: [%s]:%d\r\n" : "Host: %s:%d\r\n",
                          endpoint.address.c_str(), endpoint.port);
  request += "Connection: close\r\n";
  if (!endpoint.user.empty() && !endpoint.password.empty()) {
    request += "Authorization: Basic ";
    request += base64Encode(endpoint.user + ":" + endpoint.password);
    request += "\r\n";
  }
  if (!cookies.empty()) {
    request += "Cookie: ";
    request.append(cookies);
    request += "\r\n";
  }
  request += "\r\n";
  return request;
}

}  // namespace corvane
