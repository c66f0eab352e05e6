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

}  // namespace corvane::bench
