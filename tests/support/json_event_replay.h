#pragma once
// Replays a parsed document (`JsonObject`) as the streaming reader's events
// (json/json_events.h): what a consumer is told of a text that stands, each
// object's members in the document's key order (one per key, as it keeps
// them). For testing consumers without the streaming reader; it tells of
// no repeated key and no abandoned container.

#include <string>

#include "json/json_events.h"
#include "json/json_value.h"

namespace corvane::test {

inline void replayValue(const JsonValue& value, JsonEvents& events);

inline void replayObject(const JsonObject& object, JsonEvents& events) {
  events.beginObject();
  for (const std::string& key : object.keys()) {
    events.key(key);
    replayValue(object.get(key), events);
  }
  events.endContainer();
}

inline void replayValue(const JsonValue& value, JsonEvents& events) {
  switch (value.kind()) {
    case JsonKind::Number:
      return events.number(value.asNumber());
    case JsonKind::String:
      return events.string(value.asString());
    case JsonKind::Bool:
      return events.boolean(value.asBool());
    case JsonKind::Null:
      return events.null();
    case JsonKind::Array: {
      const JsonArray& array = value.asArray();
      events.beginArray();
      for (std::size_t i = 0; i < array.size(); ++i) replayValue(array.at(i), events);
      return events.endContainer();
    }
    case JsonKind::Object:
      return replayObject(value.asObject(), events);
    case JsonKind::Unset:
      return;
  }
}

}  // namespace corvane::test
