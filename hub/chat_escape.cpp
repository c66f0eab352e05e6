#include "hub/chat_escape.h"

#include <cstddef>

namespace corvane {
namespace {

struct Entity {
  std::string_view escaped;
  char plain;
};

constexpr std::string_view escapedDollar = "&#36;";
constexpr std::string_view escapedBar = "&#124;";
constexpr std::string_view escapedAmpersand = "&amp;";
// U+FFFD, the replacement character: what a zero byte goes out as.
constexpr std::string_view replacedZero = "\xEF\xBF\xBD";

constexpr Entity entities[] = {{escapedDollar, '$'}, {escapedBar, '|'}, {escapedAmpersand, '&'}};

// The entity that `rest` begins with, or null.
const Entity* entityAt(std::string_view rest) {
  for (const Entity& entity : entities) {
    if (rest.substr(0, entity.escaped.size()) == entity.escaped) return &entity;
  }
  return nullptr;
}

// The escape `text[i]` is written as, or an empty view when it stays as
// typed.
std::string_view escapeAt(std::string_view text, std::size_t i) {
  const char c = text[i];
  if (c == '$') return escapedDollar;
  if (c == '|') return escapedBar;
  if (c == '\0') return replacedZero;
  // Only an `&` that would read as an entity needs escaping; any other
  // stays as typed, which is what peers expect to see.
  if (c == '&' && entityAt(text.substr(i)) != nullptr) return escapedAmpersand;
  return {};
}

}  // namespace

std::size_t escapedSizeAt(std::string_view text, std::size_t i) {
  const std::string_view escaped = escapeAt(text, i);
  return escaped.empty() ? 1 : escaped.size();
}

std::size_t escapedChatSize(std::string_view text) {
  std::size_t size = 0;
  for (std::size_t i = 0; i < text.size(); ++i) size += escapedSizeAt(text, i);
  return size;
}

std::string escapeChat(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscapedChat(out, text);
  return out;
}

void appendEscapedChat(std::string& out, std::string_view text) {
  // Runs of bytes that need no escape are appended whole.
  std::size_t plainFrom = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view escaped = escapeAt(text, i);
    if (escaped.empty()) continue;
    out.append(text.substr(plainFrom, i - plainFrom)).append(escaped);
    plainFrom = i + 1;
  }
  out.append(text.substr(plainFrom));
}

std::string unescapeChat(std::string_view text) {
  std::string out;
  appendUnescapedChat(out, text);
  return out;
}

void appendUnescapedChat(std::string& out, std::string_view text) {
  // Most chat holds no entity at all: it is copied in one go, and so is
  // every run between entities.
  std::size_t plainFrom = 0;
  for (std::size_t i = text.find('&'); i != std::string_view::npos; i = text.find('&', i)) {
    const Entity* entity = entityAt(text.substr(i));
    if (entity == nullptr) {
      ++i;
      continue;
    }
    out.append(text.substr(plainFrom, i - plainFrom)).push_back(entity->plain);
    i += entity->escaped.size();
    plainFrom = i;
  }
  out.append(text.substr(plainFrom));
}

}  // namespace corvane
