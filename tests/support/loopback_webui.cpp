#include "tests/support/loopback_webui.h"

#include <utility>

#include "platform/socket.h"

namespace corvane::test {
namespace {

// A JSON string literal for a test text (quotes and backslashes escaped).
std::string jsonString(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') quoted.push_back('\\');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

}  // namespace

LoopbackWebui::LoopbackWebui() = default;

LoopbackWebui::~LoopbackWebui() {
  if (thread_.joinable()) thread_.join();
}

void LoopbackWebui::serve(std::vector<WebuiAnswer> script) {
  requests_.clear();
  servedAll_ = false;
  extraConnection_ = false;
  answersSent_ = 0;
  thread_ = std::thread([this, s = std::move(script)]() mutable { run(std::move(s)); });
}

void LoopbackWebui::finish() {
  if (thread_.joinable()) thread_.join();
  // The client under test has returned, so any connection it made is
  // already waiting in the backlog.
  extraConnection_ = peer_.accept(0);
  if (extraConnection_) peer_.closeClient();
}

void LoopbackWebui::run(std::vector<WebuiAnswer> script) {
  for (const WebuiAnswer& answer : script) {
    if (!peer_.accept(stepTimeoutMs)) return;
    if (answer.readRequest) {
      peer_.receiveUntil("\r\n\r\n", stepTimeoutMs);
      requests_.push_back(peer_.received());
    } else {
      requests_.emplace_back();
    }
    if (answer.delayMs > 0) peer_.waitForClose(answer.delayMs);
    if (!answer.bytes.empty()) peer_.send(answer.bytes, stepTimeoutMs);
    ++answersSent_;
    if (answer.then == WebuiAnswer::Then::Stall) peer_.waitForClose(stepTimeoutMs);
    peer_.closeClient();
  }
  servedAll_ = true;
}

std::uint16_t LoopbackWebui::closedPort() {
  const platform::Listener listener = platform::Listener::listenLoopback();
  return listener.port();  // closed again when `listener` goes
}

std::string httpReply(std::string_view status, const std::vector<std::string>& headers,
                      std::string_view body) {
  std::string reply = "HTTP/1.1 ";
  reply.append(status);
  reply += "\r\n";
  for (const std::string& header : headers) reply += header + "\r\n";
  reply += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  reply.append(body);
  return reply;
}

std::string tokenPage(std::string_view token, std::string_view guid) {
  std::vector<std::string> headers = {"Content-Type: text/html", "Cache-Control: no-cache"};
  if (!guid.empty()) {
    headers.push_back("Set-Cookie: GUID=" + std::string(guid) + "; path=/");
  }
  return httpReply("200 OK", headers,
                   "<html><div id='token' style='display:none;'>" + std::string(token) +
                       "</div></html>");
}

std::string listEntry(const ListedTorrent& t) {
  // The remaining bytes follow from the progress of a 1 GB torrent.
  const long long size = 1000000000;
  const long long downloaded = size / 1000 * t.progress;
  return "[\"3F8A0C2B9D6E4F1A7B5C3D2E1F0A9B8C7D6E5F4A\",201," + jsonString(t.name) + "," +
         std::to_string(size) + "," + std::to_string(t.progress) + "," +
         std::to_string(downloaded) + ",52428800,50,1024,20480,3600," + jsonString(t.label) +
         ",3,41,1,17,65536,1," + std::to_string(size - downloaded) + "]";
}

std::string listBody(const std::vector<std::string>& entries) {
  std::string body = "{\"build\":25406,\"label\":[[\"films\",1]],\n\"torrents\": [";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) body += ",\n";
    body += entries[i];
  }
  body += "],\n\"torrentc\": \"994925276\"}";
  return body;
}

std::string listReply(const std::vector<std::string>& entries) {
  return httpReply("200 OK", {"Content-Type: text/plain", "Cache-Control: no-cache"},
                   listBody(entries) + "\n");
}

}  // namespace corvane::test
