/*
 * Keeps waiting operations in a deque in order of arrival and the running one apart from them.
 * Queueing checks its limit and then appends, `startNext` moves the front out, and `endRunning`
 * reports the result and destroys the operation.
 */
#include "webui/operation_queue.h"

#include <algorithm>
#include <utility>

#include "util/console.h"
#include "webui/status_lines.h"

namespace corvane {

bool OperationQueue::queueRefresh(ListDone done) {
  if (hasRefresh()) return false;
  QueuedOperation operation;
  operation.kind = QueuedOperation::Kind::Refresh;
  operation.listDone = std::move(done);
  waiting_.push_back(std::move(operation));
  return true;
}

bool OperationQueue::queueAdd(const std::string& url, AddDone done) {
  if (waitingAdds() >= maxWaitingAdds_) return false;
  QueuedOperation operation;
  operation.kind = QueuedOperation::Kind::Add;
  operation.url = url;
  operation.addDone = std::move(done);
  waiting_.push_back(std::move(operation));
  return true;
}

QueuedOperation& OperationQueue::startNext() {
  // Moved into an allocation of its own, so the reference returned holds while more operations are
  // queued.
  running_ = std::make_unique<QueuedOperation>(std::move(waiting_.front()));
  waiting_.pop_front();
  return *running_;
}

void OperationQueue::endRunning(bool succeeded, TorrentSnapshot& list, const StatusOutput& output) {
  // The local keeps the callback and url alive until the call returns, even if the callback fills
  // `running_` again.
  const std::unique_ptr<QueuedOperation> ended = std::move(running_);
  if (ended->kind == QueuedOperation::Kind::Refresh) {
    if (ended->listDone) ended->listDone(succeeded, list);
    return;
  }
  if (!succeeded) printRed(output, "* Couldn't add " + displayable(ended->url) + ".\n");
  if (ended->addDone) ended->addDone(succeeded);
}

// Counted, not kept: the queue holds at most one refresh and
// `maxWaitingAdds_` adds.
bool OperationQueue::hasRefresh() const {
  const auto isRefresh = [](const QueuedOperation& operation) {
    return operation.kind == QueuedOperation::Kind::Refresh;
  };
  return (running_ != nullptr && isRefresh(*running_)) ||
         std::any_of(waiting_.begin(), waiting_.end(), isRefresh);
}

// A running add is not counted: with a limit of 2, one may run while two wait, and another is
// refused until the next one starts.
std::size_t OperationQueue::waitingAdds() const {
  return static_cast<std::size_t>(
      std::count_if(waiting_.begin(), waiting_.end(), [](const QueuedOperation& operation) {
        return operation.kind == QueuedOperation::Kind::Add;
      }));
}

}  // namespace corvane
