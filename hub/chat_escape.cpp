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
// What a zero byte goes out as on a code page: none has U+FFFD.
constexpr std::string_view replacedZeroOnCodePage = "?";

constexpr Entity entities[] = {{escapedDollar, '$'}, {escapedBar, '|'}, {escapedAmpersand, '&'}};

// The entity that `rest` begins with, or null.
const Entity* entityAt(std::string_view rest) {
  for (const Entity& entity : entities) {
    if (rest.substr(0, entity.escaped.size()) == entity.escaped) return &entity;
  }
  return nullptr;
}

// The escape `text[i]` is written as, or an empty view when it stays as
// typed; a zero byte becomes `zero`.
std::string_view escapeAt(std::string_view text, std::size_t i, std::string_view zero) {
  const char c = text[i];
  if (c == '$') return escapedDollar;
  if (c == '|') return escapedBar;
  if (c == '\0') return zero;
  // Only an `&` that would read as an entity needs escaping; any other
  // stays as typed, which is what peers expect to see.
  if (c == '&' && entityAt(text.substr(i)) != nullptr) return escapedAmpersand;
  return {};
}

std::size_t escapedSizeAt(std::string_view text, std::size_t i, std::string_view zero) {
  const std::string_view escaped = escapeAt(text, i, zero);
  return escaped.empty() ? 1 : escaped.size();
}

// Runs of bytes that need no escape are appended whole.
void appendEscaped(std::string& out, std::string_view text, std::string_view zero) {
  std::size_t plainFrom = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view escaped = escapeAt(text, i, zero);
    if (escaped.empty()) continue;
    out.append(text.substr(plainFrom, i - plainFrom)).append(escaped);
    plainFrom = i + 1;
  }
  out.append(text.substr(plainFrom));
}

}  // namespace

std::size_t escapedSizeAt(std::string_view text, std::size_t i) {
  return escapedSizeAt(text, i, replacedZero);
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
  appendEscaped(out, text, replacedZero);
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

// Every code page keeps ASCII as it is and the escapes are ASCII, so
// escaping the converted text escapes what the UTF-8 text held.
void appendEscapedChat(std::string& out, std::string_view text, const TextEncoding& encoding) {
  if (encoding.isUtf8()) {
    appendEscapedChat(out, text);
    return;
  }
  appendEscaped(out, encoding.fromUtf8(text), replacedZeroOnCodePage);
}

std::size_t encodedChatSize(std::string_view text, const TextEncoding& encoding) {
  if (encoding.isUtf8()) return escapedChatSize(text);
  std::vector<std::size_t> sizes;
  escapedSizes(text, encoding, sizes);
  std::size_t size = 0;
  for (const std::size_t cost : sizes) size += cost;
  return size;
}

// An ASCII byte of the UTF-8 text is the same byte in the converted text,
// and whether an `&` begins an entity depends only on the ASCII bytes after
// it, so it costs there what it costs here.
void escapedSizes(std::string_view text, const TextEncoding& encoding,
                  std::vector<std::size_t>& sizes) {
  sizes.assign(text.size(), 0);
  if (encoding.isUtf8()) {
    for (std::size_t i = 0; i < text.size(); ++i) sizes[i] = escapedSizeAt(text, i);
    return;
  }
  for (std::size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      sizes[i] = escapedSizeAt(text, i, replacedZeroOnCodePage);
      ++i;
      continue;
    }
    std::size_t invalid = 0;
    const std::size_t length = utf8SequenceLength(text.substr(i), invalid);
    sizes[i] = 1;  // the character's byte, or its "?"
    i += length != 0 ? length : invalid;
  }
}

std::string_view inHubEncoding(std::string_view text, const TextEncoding& encoding,
                               std::string& storage) {
  if (encoding.isUtf8()) return text;
  storage = encoding.fromUtf8(text);
  return storage;
}

std::string_view fromHubEncoding(std::string_view wire, const TextEncoding& encoding,
                                 std::string& storage) {
  if (encoding.isUtf8()) return wire;
  storage = encoding.toUtf8(wire);
  return storage;
}

void appendUnescapedChat(std::string& out, std::string_view text, const TextEncoding& encoding) {
  if (encoding.isUtf8()) {
    appendUnescapedChat(out, text);
    return;
  }
  out.append(encoding.toUtf8(unescapeChat(text)));
}

}  // namespace corvane
