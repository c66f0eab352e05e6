#pragma once
// A consumer of the streaming JSON reader's events (json/json_events.h) that
// builds the document they describe, so that tests and the fuzz target can
// hold the streaming reader to the document reader: an abandoned container
// and all inside it vanish, its slot takes the object tried in its place,
// and of repeated keys the last standing value stays. It also records the
// first event that breaks the events' grammar.

#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_events.h"
#include "json/json_value.h"

namespace corvane::test {

// One value as the events told it.
struct EventValue {
  JsonKind kind = JsonKind::Unset;
  double number = 0;
  bool flag = false;
  std::string text;
  std::vector<EventValue> elements;
  std::map<std::string, EventValue> members;
};

class EventTree : public JsonEvents {
 public:
  // True once the top-level object closed; `document()` is then it.
  bool complete() const { return complete_; }
  const EventValue& document() const { return document_; }
  // Containers opened and neither closed nor abandoned yet.
  std::size_t openContainers() const { return open_.size(); }
  // The first event that broke the grammar, or empty.
  const std::string& violation() const { return violation_; }
  // Every event so far, as one letter each (o, a, e, x for begin object,
  // begin array, end, abandon; k, s, n, b, z for key, string, number,
  // boolean, null).
  const std::string& trace() const { return trace_; }

  // Forgets every event, for the next document.
  void clear() { *this = EventTree(); }

  void beginObject() override { begin(JsonKind::Object, 'o'); }
  void beginArray() override { begin(JsonKind::Array, 'a'); }

  void endContainer() override {
    trace_ += 'e';
    if (open_.empty()) return broken("an end with no container open");
    EventValue value = std::move(open_.back().value);
    open_.pop_back();
    if (open_.empty()) {
      document_ = std::move(value);
      complete_ = true;
      ended_ = true;
      return;
    }
    place(std::move(value));
  }

  void abandonContainer() override {
    trace_ += 'x';
    if (open_.empty()) return broken("an abandon with no container open");
    open_.pop_back();
    // The slot, and in an object its key, wait for the value tried in
    // its place.
    if (open_.empty()) ended_ = true;
  }

  void key(std::string_view text) override {
    trace_ += 'k';
    if (open_.empty() || open_.back().value.kind != JsonKind::Object) return broken("a key outside an object");
    open_.back().key.assign(text.data(), text.size());
    open_.back().hasKey = true;
  }

  void string(std::string_view text) override {
    trace_ += 's';
    EventValue value;
    value.kind = JsonKind::String;
    value.text.assign(text.data(), text.size());
    place(std::move(value));
  }

  void number(double number) override {
    trace_ += 'n';
    EventValue value;
    value.kind = JsonKind::Number;
    value.number = number;
    place(std::move(value));
  }

  void boolean(bool flag) override {
    trace_ += 'b';
    EventValue value;
    value.kind = JsonKind::Bool;
    value.flag = flag;
    place(std::move(value));
  }

  void null() override {
    trace_ += 'z';
    EventValue value;
    value.kind = JsonKind::Null;
    place(std::move(value));
  }

 private:
  struct Open {
    EventValue value;
    std::string key;
    bool hasKey = false;
  };

  void broken(const char* rule) {
    if (violation_.empty()) violation_ = std::string(rule) + " after \"" + trace_ + "\"";
  }

  void begin(JsonKind kind, char letter) {
    trace_ += letter;
    if (ended_) return broken("a container after the document");
    if (open_.empty() && kind != JsonKind::Object) return broken("a document that is no object");
    if (!open_.empty() && !slotOpen()) return broken("a value where no slot is open");
    Open opened;
    opened.value.kind = kind;
    open_.push_back(std::move(opened));
  }

  bool slotOpen() const { return open_.back().value.kind == JsonKind::Array || open_.back().hasKey; }

  // A standing value into the slot of the innermost container.
  void place(EventValue value) {
    if (open_.empty()) return broken("a value outside the document");
    if (!slotOpen()) return broken("a value in an object without a key");
    Open& parent = open_.back();
    if (parent.value.kind == JsonKind::Array) {
      parent.value.elements.push_back(std::move(value));
    } else {
      parent.value.members[parent.key] = std::move(value);
      parent.hasKey = false;
    }
  }

  std::vector<Open> open_;
  EventValue document_;
  bool complete_ = false;
  bool ended_ = false;
  std::string violation_;
  std::string trace_;
};

// The first difference between a value of the document reader and one the
// events built, as a path and what differs; empty when they are the same
// (numbers bit for bit, texts byte for byte).
inline std::string difference(const JsonValue& ours, const EventValue& events, const std::string& path);

inline std::string difference(const JsonObject& ours, const EventValue& events, const std::string& path) {
  if (events.kind != JsonKind::Object) return path + ": no object";
  std::vector<std::string> keys;
  for (const auto& member : events.members) keys.push_back(member.first);
  if (keys != ours.keys()) return path + ": other keys";
  for (const auto& member : events.members) {
    std::string found = difference(ours.get(member.first), member.second, path + "/" + member.first);
    if (!found.empty()) return found;
  }
  return std::string();
}

inline std::string difference(const JsonValue& ours, const EventValue& events, const std::string& path) {
  if (ours.kind() != events.kind) return path + ": other kind";
  switch (ours.kind()) {
    case JsonKind::Number: {
      const double number = ours.asNumber();
      return std::memcmp(&number, &events.number, sizeof number) == 0 ? std::string() : path + ": other number";
    }
    case JsonKind::String:
      return ours.asString() == events.text ? std::string() : path + ": other text";
    case JsonKind::Bool:
      return ours.asBool() == events.flag ? std::string() : path + ": other flag";
    case JsonKind::Array: {
      const JsonArray& array = ours.asArray();
      if (array.size() != events.elements.size()) return path + ": other size";
      for (std::size_t i = 0; i < array.size(); ++i) {
        std::string found = difference(array.at(i), events.elements[i], path + "[" + std::to_string(i) + "]");
        if (!found.empty()) return found;
      }
      return std::string();
    }
    case JsonKind::Object:
      return difference(ours.asObject(), events, path);
    case JsonKind::Null:
    case JsonKind::Unset:
      break;
  }
  return std::string();
}

}  // namespace corvane::test
