#pragma once
// A WebUI on 127.0.0.1 for the benchmarks: answers the token page and the
// list with fixed replies, one connection at a time on a thread of its own,
// each connection closed after its reply as the request asks.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <utility>

#include "bench/bench_socket.h"
#include "platform/listener.h"
#include "platform/tick.h"

namespace corvane::bench {

// A reply of status 200 with `body`, framed by its length.
inline std::string httpOk(const std::string& body) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nCache-Control: no-cache\r\n\r\n" + body;
}

class StandInWebui {
 public:
  static constexpr std::uint32_t boundMs = 10000;

  // Answers list requests with the reply of `listJson`; while `stalling` is
  // set, holds each list reply back for `stallMs` first.
  explicit StandInWebui(const std::string& listJson, std::uint32_t stallMs = 0)
      : listener_(platform::Listener::listenLoopback()),
        token_(httpOk("<html><div id='token' style='display:none;'>tok</div></html>")),
        list_(httpOk(listJson)),
        stallMs_(stallMs) {
    thread_ = std::thread([this] { serve(); });
  }
  ~StandInWebui() {
    stop_ = true;
    thread_.join();
  }
  StandInWebui(const StandInWebui&) = delete;
  StandInWebui& operator=(const StandInWebui&) = delete;

  std::uint16_t port() const { return listener_.port(); }
  // The bytes of the two replies of one refresh.
  std::size_t replyBytes() const { return token_.size() + list_.size(); }

  std::atomic<bool> stalling{false};
  std::atomic<int> lists{0};  // list replies sent

 private:
  void serve() {
    while (!stop_) {
      platform::Socket client = listener_.accept(100);
      if (!client.isValid()) continue;
      std::string request;
      if (!readUntil(client, request, "\r\n\r\n", boundMs)) continue;
      if (request.find("token.html") != std::string::npos) {
        sendAll(client, token_, boundMs);
        continue;
      }
      if (stalling) {
        const std::uint32_t start = platform::tickCount();
        while (!stop_ && elapsedMs(start, platform::tickCount()) < stallMs_) platform::sleepMs(10);
      }
      ++lists;
      sendAll(client, list_, boundMs);
    }
  }

  platform::Listener listener_;
  const std::string token_;
  const std::string list_;
  const std::uint32_t stallMs_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A qBittorrent Web API or a Transmission RPC on 127.0.0.1 for the
// benchmarks: keeps each connection open for the next request, as both
// do, and answers as they do: qBittorrent's login ("Ok." with its cookie)
// and list; Transmission's 409 with a session id to a request without it,
// then the list.
class StandInApi {
 public:
  enum class Kind { Qbittorrent, Transmission };
  static constexpr std::uint32_t boundMs = 10000;

  StandInApi(Kind kind, const std::string& listBody)
      : kind_(kind), listener_(platform::Listener::listenLoopback()), list_(jsonOk(listBody)) {
    thread_ = std::thread([this] { serve(); });
  }
  ~StandInApi() {
    stop_ = true;
    thread_.join();
  }
  StandInApi(const StandInApi&) = delete;
  StandInApi& operator=(const StandInApi&) = delete;

  std::uint16_t port() const { return listener_.port(); }
  // The bytes of one list reply.
  std::size_t listReplyBytes() const { return list_.size(); }

  std::atomic<int> lists{0};  // list replies sent

 private:
  static std::string jsonOk(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nconnection: keep-alive\r\ncontent-type: application/json\r\n"
           "content-length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }

  void serve() {
    while (!stop_) {
      platform::Socket client = listener_.accept(100);
      if (!client.isValid()) continue;
      std::string received;
      while (!stop_ && answerOne(client, received)) {
      }
    }
  }

  // Reads one request (its body by its Content-Length) and answers it;
  // false once the client is gone.
  bool answerOne(platform::Socket& client, std::string& received) {
    if (!readUntil(client, received, "\r\n\r\n", boundMs)) return false;
    const std::size_t headEnd = received.find("\r\n\r\n") + 4;
    std::size_t length = 0;
    const std::size_t field = received.find("Content-Length: ");
    if (field != std::string::npos && field < headEnd) length = std::stoul(received.substr(field + 16));
    if (!readAtLeast(client, received, headEnd + length)) return false;
    const std::string request = received.substr(0, headEnd + length);
    received.erase(0, headEnd + length);
    return sendAll(client, replyTo(request), boundMs);
  }

  // Reads until `received` holds `count` bytes; false when the client
  // closes first or the bound passes.
  static bool readAtLeast(platform::Socket& client, std::string& received, std::size_t count) {
    const std::uint32_t start = platform::tickCount();
    char buffer[4096];
    while (received.size() < count) {
      if (elapsedMs(start, platform::tickCount()) > boundMs) return false;
      test::waitForSocket(client, false, 100);
      const platform::IoResult r = client.receive(buffer, sizeof buffer);
      if (r.status == platform::IoStatus::Done) received.append(buffer, r.count);
      if (r.status == platform::IoStatus::Closed || r.status == platform::IoStatus::Failed) {
        return false;
      }
    }
    return true;
  }

  // A reference: the list is sent from where it lies, so that the stand-in
  // adds no copy of it to the memory figures.
  const std::string& replyTo(const std::string& request) {
    if (kind_ == Kind::Qbittorrent) {
      if (request.find("/api/v2/auth/login") != std::string::npos) return login_;
    } else if (request.find("X-Transmission-Session-Id: bench") == std::string::npos) {
      return conflict_;
    }
    ++lists;
    return list_;
  }

  const Kind kind_;
  platform::Listener listener_;
  const std::string list_;
  const std::string login_ =
      "HTTP/1.1 200 OK\r\nconnection: keep-alive\r\ncontent-length: 3\r\n"
      "set-cookie: SID=bench; HttpOnly; path=/; SameSite=Strict\r\n\r\nOk.";
  const std::string conflict_ =
      "HTTP/1.1 409 Conflict\r\nServer: Transmission\r\nX-Transmission-Session-Id: bench\r\n"
      "Content-Length: 0\r\n\r\n";
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace corvane::bench
