#include "webui/http_client.h"

#include "net/host_port.h"
#include "webui/base64.h"

namespace corvane {
namespace {

void appendRequestLineAndHost(std::string& request, std::string_view method,
                              std::string_view path, const WebuiEndpoint& endpoint) {
  request.append(method);
  request += ' ';
  request.append(path);
  request += " HTTP/1.1\r\n";
  request += "Host: ";
  request += formatHostPort(endpoint.address, endpoint.port);
  request += "\r\n";
}

// An empty user or password sends no credentials: the WebUI then asks for
// none, or refuses the request, which the status line tells.
void appendBasicAuth(std::string& request, const WebuiEndpoint& endpoint) {
  if (endpoint.user.empty() || endpoint.password.empty()) return;
  request += "Authorization: Basic ";
  request += base64Encode(endpoint.user + ":" + endpoint.password);
  request += "\r\n";
}

}  // namespace

std::string buildGetRequest(const WebuiEndpoint& endpoint, std::string_view path,
                            std::string_view cookies) {
  std::string request;
  appendRequestLineAndHost(request, "GET", path, endpoint);
  request += "Connection: close\r\n";
  appendBasicAuth(request, endpoint);
  if (!cookies.empty()) {
    request += "Cookie: ";
    request.append(cookies);
    request += "\r\n";
  }
  request += "\r\n";
  return request;
}

std::string buildRequest(const WebuiEndpoint& endpoint, const HttpRequest& request) {
  std::string bytes;
  appendRequestLineAndHost(bytes, request.method, request.path, endpoint);
  if (request.basicAuth) appendBasicAuth(bytes, endpoint);
  for (const std::string& header : request.headers) {
    bytes += header;
    bytes += "\r\n";
  }
  if (request.method == "POST" || !request.body.empty()) {
    if (!request.contentType.empty()) bytes += "Content-Type: " + request.contentType + "\r\n";
    bytes += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
  }
  bytes += "\r\n";
  bytes += request.body;
  return bytes;
}

}  // namespace corvane
