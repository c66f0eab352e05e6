#include "hub/adc_text.h"

namespace corvane {
namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// What one byte becomes on the wire, when it changes.
std::string_view escapeOf(char c) {
  switch (c) {
    case ' ':
      return "\\s";
    case '\n':
      return "\\n";
    case '\\':
      return "\\\\";
    case '\0':
      return replacementCharacter;
    default:
      return {};
  }
}

}  // namespace

void appendEscapedAdc(std::string& out, std::string_view text) {
  // Runs of bytes that stay are copied whole: most text is such a run.
  std::size_t runStart = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::string_view escape = escapeOf(text[i]);
    if (escape.empty()) continue;
    out.append(text.substr(runStart, i - runStart)).append(escape);
    runStart = i + 1;
  }
  out.append(text.substr(runStart));
}

std::string escapeAdc(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendEscapedAdc(out, text);
  return out;
}

std::size_t escapedAdcSize(std::string_view text) {
  std::size_t size = 0;
  for (char c : text) {
    const std::string_view escape = escapeOf(c);
    size += escape.empty() ? 1 : escape.size();
  }
  return size;
}

void appendUnescapedAdc(std::string& out, std::string_view escaped) {
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    const char c = escaped[i];
    if (c != '\\' || i + 1 == escaped.size()) {
      out.push_back(c);
      continue;
    }
    const char next = escaped[i + 1];
    if (next == 's') {
      out.push_back(' ');
    } else if (next == 'n') {
      out.push_back('\n');
    } else if (next == '\\') {
      out.push_back('\\');
    } else {
      out.push_back(c);  // no escape: the next byte is read on its own
      continue;
    }
    ++i;
  }
}

std::string unescapeAdc(std::string_view escaped) {
  std::string out;
  out.reserve(escaped.size());
  appendUnescapedAdc(out, escaped);
  return out;
}

}  // namespace corvane
