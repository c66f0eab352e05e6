#pragma once
// The WebUI operations of one client, refreshes and adds, waiting in the
// order they came and started one at a time, with the bounds every WebUI
// client keeps to and the way an operation's end reaches its caller. What
// an operation sends is the client's own business; this holds no socket.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "webui/torrent_snapshot.h"
#include "webui/webui_services.h"

namespace corvane {

// Called once a refresh has ended: `fetched` true with the list read into
// `list`, false (list empty) when the list could not be had; the status
// lines have been printed by then. What `list` holds when the call returns
// is kept as memory to build the next list in (its records are dropped):
// a caller that keeps the list moves or swaps it out.
using ListDone = std::function<void(bool fetched, TorrentSnapshot& list)>;

// Called once an add has ended: `added` true when the torrent client took
// the link, false when it did not or may not have (see
// `WebuiClient::queueAdd`); the status lines have been printed by then.
using AddDone = std::function<void(bool added)>;

// One refresh or add, as its caller queued it.
struct QueuedOperation {
  enum class Kind { Refresh, Add };
  Kind kind = Kind::Refresh;
  std::string url;    // Add
  AddDone addDone;    // Add
  ListDone listDone;  // Refresh
};

class OperationQueue {
 public:
  // At most `maxWaitingAdds` adds wait to start at a time.
  explicit OperationQueue(std::size_t maxWaitingAdds) : maxWaitingAdds_(maxWaitingAdds) {}

  // Queues a refresh; false, and nothing queued, while a refresh is queued
  // or running.
  bool queueRefresh(ListDone done);

  // Queues an add of `url`; false, and nothing queued (`done` never
  // called), while `maxWaitingAdds` adds wait to start.
  bool queueAdd(const std::string& url, AddDone done);

  // True when no operation runs or waits.
  bool isIdle() const { return running_ == nullptr && waiting_.empty(); }
  bool isRunning() const { return running_ != nullptr; }
  bool hasWaiting() const { return !waiting_.empty(); }

  // Starts the first waiting operation and returns it; the caller ensures
  // that one waits and none runs. The reference stays valid until
  // `endRunning`.
  QueuedOperation& startNext();

  // The operation started last and not ended; the caller ensures one runs.
  QueuedOperation& running() { return *running_; }

  // Ends the running operation (the caller ensures one runs): a refresh
  // calls its `listDone(succeeded, list)`; an add that did not succeed
  // prints red "* Couldn't add <url>." (`url` shown by `displayable`) on
  // `output`, and calls its `addDone(succeeded)`. The operation has left
  // the queue before its caller hears of it, so the caller may queue the
  // next one from the call.
  void endRunning(bool succeeded, TorrentSnapshot& list, const StatusOutput& output);

 private:
  bool hasRefresh() const;  // queued or running
  std::size_t waitingAdds() const;

  std::size_t maxWaitingAdds_;
  std::deque<QueuedOperation> waiting_;
  std::unique_ptr<QueuedOperation> running_;
};

}  // namespace corvane
