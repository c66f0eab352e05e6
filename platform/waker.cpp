// The parts of a waker that are alike on every system: opening its socket
// is the per-OS part.

#include "platform/waker.h"

namespace corvane::platform {

Waker::~Waker() = default;

bool Waker::isValid() const { return socket_.isValid(); }

void Waker::wake() {
  // One byte is enough: a full receive buffer means a wake is already
  // there, so a send that would block loses nothing.
  const char byte = 1;
  socket_.send(&byte, 1);
}

void Waker::drain() {
  char bytes[64];
  while (socket_.receive(bytes, sizeof bytes).status == IoStatus::Done) {
  }
}

}  // namespace corvane::platform
