#pragma once
// A stand-in for the WebUI's operations in tests of the loop: a refresh
// ends at the next pump (or when the test says) with the list that `list`
// gives; adds are recorded.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "webui/webui_client.h"

namespace corvane::test {

class FakeWebuiQueue final : public WebuiQueue {
 public:
  // Fills the list a refresh ends with; false: the refresh failed.
  std::function<bool(TorrentSnapshot&)> list = [](TorrentSnapshot&) { return true; };
  // While set, refreshes wait until `endRefresh`.
  bool holdRefreshes = false;
  // While cleared, adds are refused as by a full queue.
  bool acceptAdds = true;

  std::size_t refreshesQueued = 0;
  std::vector<std::string> adds;  // every add queued, in order

  bool queueRefresh(ListDone done) override {
    if (pending_) return false;
    pending_ = std::move(done);
    ++refreshesQueued;
    return true;
  }
  bool queueAdd(const std::string& url) override {
    if (!acceptAdds) return false;
    adds.push_back(url);
    return true;
  }
  void pump() override {
    if (!holdRefreshes) endRefresh();
  }
  void addWaits(WaitSet&) const override {}

  bool refreshRunning() const { return static_cast<bool>(pending_); }

  // Ends the refresh queued, if any, with `list`.
  void endRefresh() {
    if (!pending_) return;
    ListDone done = std::move(pending_);
    pending_ = nullptr;
    TorrentSnapshot snapshot;
    const bool fetched = list(snapshot);
    if (!fetched) snapshot = TorrentSnapshot();
    done(fetched, snapshot);
  }

 private:
  ListDone pending_;
};

}  // namespace corvane::test
