#include "net/address_lookup.h"

#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace corvane {

struct AddressLookup::Outcome {
  std::mutex mutex;
  bool done = false;
  std::vector<platform::SocketAddress> addresses;
};

AddressLookup::AddressLookup(std::string host, std::uint16_t port, Resolver resolver)
    : outcome_(std::make_shared<Outcome>()) {
  try {
    // The thread owns its share of the outcome, so it may outlive this
    // object; it is detached for the same reason.
    std::thread([outcome = outcome_, host = std::move(host), port, resolver = std::move(resolver)] {
      std::vector<platform::SocketAddress> found;
      try {
        found = resolver(host, port);
      } catch (const std::exception&) {
        found.clear();  // a failed look-up: no address
      }
      const std::lock_guard<std::mutex> lock(outcome->mutex);
      outcome->addresses = std::move(found);
      outcome->done = true;
    }).detach();
  } catch (const std::exception&) {
    const std::lock_guard<std::mutex> lock(outcome_->mutex);
    outcome_->done = true;
  }
}

AddressLookup::~AddressLookup() = default;

bool AddressLookup::isDone() const {
  const std::lock_guard<std::mutex> lock(outcome_->mutex);
  return outcome_->done;
}

std::vector<platform::SocketAddress> AddressLookup::takeAddresses() {
  const std::lock_guard<std::mutex> lock(outcome_->mutex);
  return std::move(outcome_->addresses);
}

}  // namespace corvane
