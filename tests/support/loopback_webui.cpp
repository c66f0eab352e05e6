#include "tests/support/loopback_webui.h"

#include <cstdio>
#include <utility>

#include "platform/listener.h"
#include "platform/tick.h"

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

// The elements from 19 on, with a leading comma; empty for the short form.
std::string longFormTail(const ListedTorrent& t) {
  if (!t.added && !t.completed) return std::string();
  const std::string status = t.progress == 1000 ? "Seeding" : "Downloading";
  return ",\"\",\"\"," + jsonString(status) + ",\"\"," + std::to_string(t.added.value_or(0)) + "," +
         std::to_string(t.completed.value_or(0)) + ",\"\",\"/srv/torrents\"";
}

// The status line and header fields of a reply, without the line that
// frames its body.
std::string replyHead(std::string_view status, const std::vector<std::string>& headers) {
  std::string head = "HTTP/1.1 ";
  head.append(status);
  head += "\r\n";
  for (const std::string& header : headers) head += header + "\r\n";
  return head;
}

}  // namespace

LoopbackWebui::LoopbackWebui(bool ipv6) : peer_(ipv6) {}

LoopbackWebui::~LoopbackWebui() {
  if (thread_.joinable()) thread_.join();
}

void LoopbackWebui::serve(std::vector<WebuiAnswer> script) {
  requests_.clear();
  servedAll_ = false;
  extraConnection_ = false;
  connections_ = 0;
  closedByClient_.clear();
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

std::string LoopbackWebui::readRequest() {
  peer_.receiveUntil("\r\n\r\n", stepTimeoutMs);
  const std::size_t headEnd = peer_.received().find("\r\n\r\n");
  if (headEnd != std::string::npos) {
    // The body its Content-Length announces (the field is written as the
    // client under test writes it).
    const std::string_view head = std::string_view(peer_.received()).substr(0, headEnd);
    const std::size_t field = head.find("\r\nContent-Length: ");
    if (field != std::string_view::npos) {
      const std::size_t length = std::stoul(std::string(head.substr(field + 18)));
      const std::uint32_t start = platform::tickCount();
      while (peer_.received().size() < headEnd + 4 + length && !peer_.clientClosed() &&
             elapsedMs(start, platform::tickCount()) < stepTimeoutMs) {
        peer_.receiveSome(stepTimeoutMs);
      }
    }
  }
  return peer_.takeReceived();
}

void LoopbackWebui::run(std::vector<WebuiAnswer> script) {
  bool connected = false;  // the answer before kept the connection for this one
  for (const WebuiAnswer& answer : script) {
    if (!connected) {
      if (!peer_.accept(stepTimeoutMs)) return;
      ++connections_;
    }
    connected = false;
    if (answer.readRequest) {
      requests_.push_back(readRequest());
    } else {
      requests_.emplace_back();
    }
    if (answer.delayMs > 0) peer_.waitForClose(answer.delayMs);
    sendAnswer(answer);
    ++answersSent_;
    if (answer.then == WebuiAnswer::Then::Next) {
      connected = true;
      closedByClient_.push_back(false);
      continue;
    }
    if (answer.then == WebuiAnswer::Then::Stall) peer_.waitForClose(stepTimeoutMs);
    closedByClient_.push_back(peer_.clientClosed());
    peer_.closeClient();
  }
  servedAll_ = true;
}

void LoopbackWebui::sendAnswer(const WebuiAnswer& answer) {
  const std::string_view bytes = answer.bytes;
  if (answer.pieceBytes == 0) {
    if (!bytes.empty()) peer_.send(bytes, stepTimeoutMs);
    return;
  }
  for (std::size_t at = 0; at < bytes.size() && !peer_.clientClosed(); at += answer.pieceBytes) {
    peer_.send(bytes.substr(at, answer.pieceBytes), stepTimeoutMs);
    // Ends early, and ends the sending, when the client closes.
    peer_.waitForClose(answer.pieceGapMs);
  }
}

std::uint16_t LoopbackWebui::closedPort() {
  const platform::Listener listener = platform::Listener::listenLoopback();
  return listener.port();  // closed again when `listener` goes
}

std::string httpReply(std::string_view status, const std::vector<std::string>& headers,
                      std::string_view body) {
  std::string reply = replyHead(status, headers);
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

std::string nameHash(std::string_view name) {
  // 40 upper-case hex digits: five rounds of 32-bit FNV-1a over the name,
  // each from its own start value.
  std::string hash;
  for (std::uint32_t round = 0; round < 5; ++round) {
    std::uint32_t h = 2166136261u ^ round;
    for (const char c : name) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(h));
    hash += digits;
  }
  return hash;
}

std::string listEntry(const ListedTorrent& t) {
  // The remaining bytes follow from the progress of a 1 GB torrent.
  const long long size = 1000000000;
  const long long downloaded = size / 1000 * t.progress;
  const std::string hash = t.hash.empty() ? nameHash(t.name) : t.hash;
  return "[" + jsonString(hash) + ",201," + jsonString(t.name) + "," +
         std::to_string(size) + "," + std::to_string(t.progress) + "," +
         std::to_string(downloaded) + ",52428800,50,1024,20480,3600," + jsonString(t.label) +
         ",3,41,1,17,65536,1," + std::to_string(size - downloaded) + longFormTail(t) + "]";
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

std::string chunkedReply(std::string_view status, const std::vector<std::string>& headers,
                         std::string_view body, std::size_t chunkBytes, bool decorated) {
  std::string reply = replyHead(status, headers) + "Transfer-Encoding: chunked\r\n\r\n";
  std::size_t index = 0;
  for (std::size_t at = 0; at < body.size(); at += chunkBytes, ++index) {
    const std::string_view chunk = body.substr(at, chunkBytes);
    char size[32];
    std::snprintf(size, sizeof size, index % 2 == 0 ? "%zx" : "%zX", chunk.size());
    reply += size;
    if (decorated) {
      reply += index % 3 == 0 ? ";part=\"" + std::to_string(index) + "; of many\"" : ";n=1";
    }
    reply += "\r\n";
    reply.append(chunk);
    reply += "\r\n";
  }
  reply += decorated ? "0;last\r\nX-Checksum: 1f2e\r\nExpires: 0\r\n\r\n" : "0\r\n\r\n";
  return reply;
}

std::string dechunkedReply(std::string_view status, const std::vector<std::string>& headers,
                           std::string_view body) {
  std::string reply = replyHead(status, headers) + "Transfer-Encoding: chunked\r\n\r\n";
  reply.append(body);
  return reply;
}

}  // namespace corvane::test
