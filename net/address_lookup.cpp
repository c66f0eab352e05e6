#include "net/address_lookup.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace corvane {

using LookupKey = std::pair<std::string, std::uint16_t>;

// One resolver call and the attempts that wait for it. Guarded by the
// table's mutex.
struct PendingLookup {
  bool done = false;
  std::vector<platform::SocketAddress> addresses;
  std::vector<std::shared_ptr<platform::Waker>> waiting;
};

// The look-ups of the whole process: the bound on threads is the process's,
// and a thread may outlive every connection that asked it. Each look-up and
// each thread holds a share, so that a thread still hanging in its resolver
// when the program ends keeps the table alive instead of finding it gone.
struct LookupTable {
  std::mutex mutex;
  std::condition_variable threadEnded;
  std::map<LookupKey, std::shared_ptr<PendingLookup>> inFlight;
  std::size_t threadsAlive = 0;
};

namespace {

std::shared_ptr<LookupTable> processTable() {
  static const std::shared_ptr<LookupTable> table = std::make_shared<LookupTable>();
  return table;
}

// The body of a look-up's thread: the answer goes to every attempt still
// waiting, and the thread's place is given back only once all its work is
// done, so the count never misses a thread that still runs our code.
void resolveAndWake(const std::shared_ptr<LookupTable>& table,
                    const std::shared_ptr<PendingLookup>& pending, const LookupKey& key,
                    const Resolver& resolver) {
  std::vector<platform::SocketAddress> found;
  try {
    found = resolver(key.first, key.second);
  } catch (const std::exception&) {
    found.clear();  // a failed look-up: no address
  }
  std::vector<std::shared_ptr<platform::Waker>> toWake;
  {
    const std::lock_guard<std::mutex> lock(table->mutex);
    pending->addresses = std::move(found);
    pending->done = true;
    toWake.swap(pending->waiting);
    table->inFlight.erase(key);  // an attempt from now on asks afresh
  }
  for (const std::shared_ptr<platform::Waker>& waker : toWake) waker->wake();
  {
    const std::lock_guard<std::mutex> lock(table->mutex);
    --table->threadsAlive;
  }
  table->threadEnded.notify_all();
}

}  // namespace

AddressLookup::AddressLookup(const std::string& host, std::uint16_t port, Resolver resolver) {
  try {
    table_ = processTable();
    pending_ = std::make_shared<PendingLookup>();
    waker_ = std::make_shared<platform::Waker>();
  } catch (const std::exception&) {
    table_.reset();  // no memory: done at once, with no address
    noThread_ = true;
    return;
  }
  pending_->done = true;  // until a thread runs for it
  noThread_ = true;       // until one runs or is joined
  if (!waker_->isValid()) return;
  const std::lock_guard<std::mutex> lock(table_->mutex);
  LookupKey key(host, port);
  const auto running = table_->inFlight.find(key);
  if (running != table_->inFlight.end()) {
    pending_ = running->second;
    pending_->waiting.push_back(waker_);
    noThread_ = false;
    return;
  }
  if (table_->threadsAlive >= maxLookupThreads) return;
  bool listed = false;
  try {
    pending_->waiting.push_back(waker_);
    table_->inFlight.emplace(key, pending_);
    listed = true;
    ++table_->threadsAlive;
    pending_->done = false;
    noThread_ = false;
    // The thread takes its own shares of what it touches, so it may outlive
    // this object; it is detached for the same reason. It cannot finish
    // before the lock is let go.
    std::thread([table = table_, pending = pending_, key, resolver = std::move(resolver)] {
      resolveAndWake(table, pending, key, resolver);
    }).detach();
  } catch (const std::exception&) {
    // No thread (or no memory): done at once, with no address.
    if (listed) {
      table_->inFlight.erase(key);
      --table_->threadsAlive;
    }
    pending_->done = true;
    pending_->waiting.clear();
    noThread_ = true;
  }
}

AddressLookup::~AddressLookup() {
  if (table_ == nullptr) return;
  // A look-up that hangs keeps no socket of an attempt that has gone.
  const std::lock_guard<std::mutex> lock(table_->mutex);
  std::vector<std::shared_ptr<platform::Waker>>& waiting = pending_->waiting;
  waiting.erase(std::remove(waiting.begin(), waiting.end(), waker_), waiting.end());
}

bool AddressLookup::isDone() const {
  if (table_ == nullptr) return true;
  const std::lock_guard<std::mutex> lock(table_->mutex);
  return pending_->done;
}

std::vector<platform::SocketAddress> AddressLookup::takeAddresses() {
  if (table_ == nullptr) return {};
  const std::lock_guard<std::mutex> lock(table_->mutex);
  return pending_->addresses;  // a copy: attempts that joined share them
}

void AddressLookup::addWaits(WaitSet& set) const {
  if (isDone()) {
    set.wakeWithin(0);
  } else {
    set.addSocket(&waker_->socket(), true, false);
  }
}

std::size_t lookupThreadsAlive() {
  const std::shared_ptr<LookupTable> table = processTable();
  const std::lock_guard<std::mutex> lock(table->mutex);
  return table->threadsAlive;
}

bool waitForLookupThreadsToEnd(std::uint32_t timeoutMs) {
  const std::shared_ptr<LookupTable> table = processTable();
  std::unique_lock<std::mutex> lock(table->mutex);
  return table->threadEnded.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                     [&] { return table->threadsAlive == 0; });
}

}  // namespace corvane
