#include "tests/support/json_reference/json_value.h"

namespace corvane::reference {
namespace {

// The neutral answers of accessors asked for a kind the value does not have.
// They are immutable and live for the whole run.
const std::string& emptyText() {
  static const std::string text;
  return text;
}

const JsonArray& emptyArray() {
  static const JsonArray array;
  return array;
}

const JsonObject& emptyObject() {
  static const JsonObject object;
  return object;
}

const JsonValue& unsetValue() {
  static const JsonValue value;
  return value;
}

}  // namespace

JsonValue::~JsonValue() = default;

double JsonValue::asNumber() const {
  const double* number = std::get_if<double>(&payload_);
  return kind_ == JsonKind::Number && number != nullptr ? *number : 0.0;
}

const std::string& JsonValue::asString() const {
  const std::string* text = std::get_if<std::string>(&payload_);
  return kind_ == JsonKind::String && text != nullptr ? *text : emptyText();
}

bool JsonValue::asBool() const {
  const bool* flag = std::get_if<bool>(&payload_);
  return kind_ == JsonKind::Bool && flag != nullptr && *flag;
}

const JsonArray& JsonValue::asArray() const {
  const auto* array = std::get_if<std::unique_ptr<JsonArray>>(&payload_);
  return kind_ == JsonKind::Array && array != nullptr && *array ? **array : emptyArray();
}

const JsonObject& JsonValue::asObject() const {
  const auto* object = std::get_if<std::unique_ptr<JsonObject>>(&payload_);
  return kind_ == JsonKind::Object && object != nullptr && *object ? **object : emptyObject();
}

JsonArray::~JsonArray() = default;

const JsonValue& JsonArray::at(std::size_t index) const { return *values_.at(index); }

JsonObject::~JsonObject() = default;

bool JsonObject::has(const std::string& key, JsonKind kind) const {
  const auto found = members_.find(key);
  return found != members_.end() && found->second->kind() == kind;
}

const JsonValue& JsonObject::get(const std::string& key) const {
  const auto found = members_.find(key);
  return found != members_.end() ? *found->second : unsetValue();
}

std::vector<std::string> JsonObject::keys() const {
  std::vector<std::string> result;
  result.reserve(members_.size());
  for (const auto& member : members_) result.push_back(member.first);
  return result;
}

}  // namespace corvane::reference
