#include "webui/http_client.h"

#include "net/host_port.h"
#include "webui/base64.h"

namespace corvane {

std::string buildGetRequest(const WebuiEndpoint& endpoint, std::string_view path,
                            std::string_view cookies) {
  std::string request = "GET ";
  request.append(path);
  request += " HTTP/1.1\r\n";
  request += "Host: ";
  request += formatHostPort(endpoint.address, endpoint.port);
  request += "\r\n";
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
