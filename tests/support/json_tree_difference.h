#pragma once
// Comparing a document of the reader with one of the reference reader
// (tests/support/json_reference), which tests and the fuzz target hold it
// to: the same kinds, numbers bit for bit, texts byte for byte, keys.

#include <cstring>
#include <string>
#include <vector>

#include "json/json_value.h"
#include "tests/support/json_reference/json_value.h"

namespace corvane::test {

// The first difference between the two trees, as a path and what differs;
// empty when they are the same.
inline std::string difference(const JsonValue& ours, const reference::JsonValue& theirs, const std::string& path);

inline std::string difference(const JsonObject& ours, const reference::JsonObject& theirs, const std::string& path) {
  const std::vector<std::string> keys = ours.keys();
  if (keys != theirs.keys()) return path + ": other keys";
  for (const std::string& key : keys) {
    if (!ours.has(key, ours.get(key).kind())) return path + ": has() misses " + key;
    std::string found = difference(ours.get(key), theirs.get(key), path + "/" + key);
    if (!found.empty()) return found;
  }
  return std::string();
}

inline std::string difference(const JsonValue& ours, const reference::JsonValue& theirs, const std::string& path) {
  if (static_cast<int>(ours.kind()) != static_cast<int>(theirs.kind())) return path + ": other kind";
  switch (ours.kind()) {
    case JsonKind::Number: {
      const double a = ours.asNumber();
      const double b = theirs.asNumber();
      return std::memcmp(&a, &b, sizeof a) == 0 ? std::string() : path + ": other number";
    }
    case JsonKind::String:
      return ours.asString() == theirs.asString() ? std::string() : path + ": other text";
    case JsonKind::Bool:
      return ours.asBool() == theirs.asBool() ? std::string() : path + ": other flag";
    case JsonKind::Array: {
      const JsonArray& a = ours.asArray();
      const reference::JsonArray& b = theirs.asArray();
      if (a.size() != b.size()) return path + ": other size";
      for (std::size_t i = 0; i < a.size(); ++i) {
        std::string found = difference(a.at(i), b.at(i), path + "[" + std::to_string(i) + "]");
        if (!found.empty()) return found;
      }
      return std::string();
    }
    case JsonKind::Object:
      return difference(ours.asObject(), theirs.asObject(), path);
    case JsonKind::Null:
    case JsonKind::Unset:
      break;
  }
  return std::string();
}

}  // namespace corvane::test
