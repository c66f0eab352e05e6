#pragma once
// Taking a hub client's queued events one at a time as values, for tests
// that look at them one by one.

#include "hub/hub_session.h"
#include "hub/hub_event.h"

namespace corvane::test {

// The oldest queued event, removed from the queue; a None event when there
// is none. Never reads: only `pump` does.
inline HubEvent nextEvent(HubSession& client) {
  HubEvent event;
  client.takeEvent(event);
  return event;
}

}  // namespace corvane::test
