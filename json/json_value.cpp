#include "json/json_value.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace corvane {
namespace {

// The neutral answers of accessors asked for a kind the value does not have.
// They are immutable and live for the whole run.
constexpr JsonValue unsetValue;
constexpr JsonArray emptyArray;

const JsonObject& emptyObject() {
  static const JsonObject object;
  return object;
}

}  // namespace

const void* JsonValue::address() const {
  return reinterpret_cast<const void*>(static_cast<std::uintptr_t>(bits_ & payloadMask));
}

double JsonValue::asNumber() const {
  if (kind() != JsonKind::Number) return 0.0;
  double number = 0;
  std::memcpy(&number, &bits_, sizeof number);
  return number;
}

std::string_view JsonValue::asString() const {
  if (kind() != JsonKind::String || address() == nullptr) return std::string_view();
  const char* const text = static_cast<const char*>(address());
  std::uint32_t length = 0;
  std::memcpy(&length, text, sizeof length);
  return std::string_view(text + sizeof length, length);
}

const JsonArray& JsonValue::asArray() const {
  return kind() == JsonKind::Array ? *static_cast<const JsonArray*>(address()) : emptyArray;
}

const JsonObject& JsonValue::asObject() const {
  return kind() == JsonKind::Object ? *static_cast<const JsonObject*>(address()) : emptyObject();
}

const JsonValue& JsonArray::at(std::size_t index) const {
  if (index >= size_) throw std::out_of_range("JsonArray::at: index past the end");
  return values_[index];
}

JsonObject::~JsonObject() = default;

const JsonMember* JsonObject::find(std::string_view key) const {
  const JsonMember* const end = members_ + size_;
  const JsonMember* const found =
      std::lower_bound(members_, end, key, [](const JsonMember& member, std::string_view wanted) {
        return member.key < wanted;
      });
  return found != end && found->key == key ? found : nullptr;
}

bool JsonObject::has(std::string_view key, JsonKind kind) const {
  const JsonMember* const member = find(key);
  return member != nullptr && member->value.kind() == kind;
}

const JsonValue& JsonObject::get(std::string_view key) const {
  const JsonMember* const member = find(key);
  return member != nullptr ? member->value : unsetValue;
}

std::vector<std::string> JsonObject::keys() const {
  std::vector<std::string> result;
  result.reserve(size_);
  for (std::size_t i = 0; i < size_; ++i) result.emplace_back(members_[i].key);
  return result;
}

}  // namespace corvane
