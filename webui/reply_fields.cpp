#include "webui/reply_fields.h"

#include "util/ascii_case.h"
#include "util/text_scan.h"

namespace corvane {
namespace {

// Calls `take(line)` for each header line after the status line, up to the
// end of the section; stops early when `take` returns true.
template <typename Take>
void forEachHeaderLine(std::string_view reply, Take take) {
  bool statusLine = true;
  while (!reply.empty()) {
    const std::size_t lineEnd = reply.find('\n');
    std::string_view line = reply.substr(0, lineEnd);
    reply.remove_prefix(lineEnd == std::string_view::npos ? reply.size() : lineEnd + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (statusLine) {
      statusLine = false;
      continue;
    }
    if (line.empty() || take(line)) return;
  }
}

// True when the comma-separated list `value` holds `token` (any case).
bool holdsToken(std::string_view value, std::string_view token) {
  while (!value.empty()) {
    const std::size_t comma = value.find(',');
    if (equalsIgnoringAsciiCase(trimBlanks(value.substr(0, comma)), token)) return true;
    if (comma == std::string_view::npos) return false;
    value.remove_prefix(comma + 1);
  }
  return false;
}

}  // namespace

std::string_view headerField(std::string_view reply, std::string_view name) {
  std::string_view found;
  forEachHeaderLine(reply, [&](std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    if (!equalsIgnoringAsciiCase(trimBlanks(line.substr(0, colon)), name)) return false;
    found = trimBlanks(line.substr(colon + 1));
    return true;
  });
  return found;
}

std::string_view replyBody(std::string_view reply) {
  const std::size_t crlf = reply.find("\r\n\r\n");
  const std::size_t lf = reply.find("\n\n");
  if (crlf == std::string_view::npos && lf == std::string_view::npos) return {};
  if (lf == std::string_view::npos || (crlf != std::string_view::npos && crlf < lf)) {
    return reply.substr(crlf + 4);
  }
  return reply.substr(lf + 2);
}

bool closesConnection(std::string_view reply) {
  const std::string_view connection = headerField(reply, "Connection");
  if (holdsToken(connection, "close")) return true;
  const bool http10 = reply.substr(0, 9) == "HTTP/1.0 ";
  return http10 && !holdsToken(connection, "keep-alive");
}

}  // namespace corvane
