#include "webui/http_client.h"

#include <algorithm>

#include "app/format.h"
#include "net/tcp_connection.h"
#include "webui/base64.h"

namespace corvane {

WebuiEndpoint webuiEndpoint(const Settings& settings) {
  return WebuiEndpoint{settings.webuiAddress, settings.webuiPort, settings.webuiUser,
                       settings.webuiPassword};
}

std::string buildGetRequest(const WebuiEndpoint& endpoint, std::string_view path,
                            std::string_view cookies) {
  std::string request = "GET ";
  request.append(path);
  request += " HTTP/1.1\r\n";
  request += formatString("Host: %s:%d\r\n", endpoint.address.c_str(), endpoint.port);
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

bool httpGet(const WebuiEndpoint& endpoint, const std::string& path, std::string& response,
             const std::string& cookies, const WebuiServices& services) {
  {
    // A connection that did not open takes nothing and reports itself
    // closed, so the loop below makes its one pass and ends.
    TcpConnection connection(endpoint.address, endpoint.port);
    connection.sendText(buildGetRequest(endpoint, path, cookies));
    response.clear();
    const std::uint32_t start = services.clock();
    for (;;) {
      connection.flush();
      connection.receive();
      response += connection.takeReceived();
      if (response.size() > httpMaxReplyBytes) {
        response.resize(httpMaxReplyBytes);
        services.output.print("* Reply too large.\n");
        break;
      }
      const std::uint32_t elapsed = elapsedMs(start, services.clock());
      if (elapsed > httpTimeLimitMs) {
        services.output.print("* Timeout.\n");
        break;
      }
      if (!connection.isOpen()) break;
      // Sleep until bytes or the close arrive, but not past the moment the
      // limit is passed (one millisecond after it is reached).
      const std::uint32_t left = httpTimeLimitMs - elapsed + 1;
      if (connection.wait(std::min(left, httpMaxWaitMs)) == WaitStatus::Failed) {
        connection.close();  // the socket can no longer be waited on: treat as an error
      }
    }
  }
  if (!response.empty()) return true;
  services.output.setColour(true, false, false, false);
  services.output.print("* No response from the server!\n");
  return false;
}

}  // namespace corvane
