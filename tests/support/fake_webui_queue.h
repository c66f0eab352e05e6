#pragma once
// A stand-in for the WebUI's operations in tests of the loop: a refresh
// ends at the next pump (or when the test says) with the list that `list`
// gives; adds are recorded, and end when the test says (at a pump once
// `endAddsWith` is set).

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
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

  // When set, every pump ends the adds still running with this outcome.
  std::optional<bool> endAddsWith;

  std::size_t refreshesQueued = 0;
  std::vector<std::string> adds;  // every add queued, in order

  bool queueRefresh(ListDone done) override {
    if (pending_) return false;
    pending_ = std::move(done);
    ++refreshesQueued;
    return true;
  }
  bool queueAdd(const std::string& url, AddDone done) override {
    if (!acceptAdds) return false;
    adds.push_back(url);
    running_.push_back(std::move(done));
    return true;
  }
  void pump() override {
    if (!holdRefreshes) endRefresh();
    if (endAddsWith) endAdds(*endAddsWith);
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

  // Ends every add still running, oldest first, with `added`.
  void endAdds(bool added) {
    std::deque<AddDone> ending;
    ending.swap(running_);
    for (AddDone& done : ending) {
      if (done) done(added);
    }
  }

  std::size_t addsRunning() const { return running_.size(); }

 private:
  ListDone pending_;
  std::deque<AddDone> running_;  // of the adds not ended yet, in order
};

}  // namespace corvane::test
