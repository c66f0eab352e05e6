#include "hub/chat_escape.h"

#include <cstddef>

namespace corvane {
namespace {

struct Entity {
  std::string_view escaped;
  char plain;
};

constexpr Entity entities[] = {{"&#36;", '$'}, {"&#124;", '|'}, {"&amp;", '&'}};

// The entity that `rest` begins with, or null.
const Entity* entityAt(std::string_view rest) {
  for (const Entity& entity : entities) {
    if (rest.substr(0, entity.escaped.size()) == entity.escaped) return &entity;
  }
  return nullptr;
}

}  // namespace

std::string escapeChat(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '$') {
      out += "&#36;";
    } else if (c == '|') {
      out += "&#124;";
    } else if (c == '&' && entityAt(text.substr(i)) != nullptr) {
      // Only an `&` that would read as an entity needs escaping; any other
      // stays as typed, which is what peers expect to see.
      out += "&amp;";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

std::string unescapeChat(std::string_view text) {
  // Most chat holds no entity at all: copy it in one go.
  std::size_t i = text.find('&');
  if (i == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size());
  out.append(text.substr(0, i));
  while (i < text.size()) {
    const Entity* entity = text[i] == '&' ? entityAt(text.substr(i)) : nullptr;
    if (entity != nullptr) {
      out.push_back(entity->plain);
      i += entity->escaped.size();
    } else {
      out.push_back(text[i]);
      ++i;
    }
  }
  return out;
}

}  // namespace corvane
