#pragma once
// The demo's stand-in for the torrent client's WebUI: answers the token page,
// the torrent list and add-url requests by their path, on a thread of its
// own, and records every request line. Its one torrent is unfinished in the
// first list it serves and finished in every later one.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/loopback_peer.h"

namespace corvane::demo {

class DemoWebui {
 public:
  DemoWebui();
  ~DemoWebui();
  DemoWebui(const DemoWebui&) = delete;
  DemoWebui& operator=(const DemoWebui&) = delete;

  std::uint16_t port() const { return peer_.port(); }

  // Request lines seen since the last call, in order.
  std::vector<std::string> takeRequestLines();
  bool addRequested() const { return addRequested_.load(); }

 private:
  void run();
  std::string answer(const std::string& requestLine);

  test::LoopbackPeer peer_;
  std::atomic<bool> stopping_{false};
  std::atomic<bool> addRequested_{false};
  int listsServed_ = 0;
  std::mutex mutex_;
  std::vector<std::string> requestLines_;
  std::thread thread_;
};

}  // namespace corvane::demo
