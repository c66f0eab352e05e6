/*
 * Finds header fields and the body by scanning the reply in place, without copying. The views
 * returned point into the reply, so its bytes must outlive them.
 */
#include "webui/reply_fields.h"

#include "util/ascii_case.h"
#include "util/text_scan.h"

namespace corvane {
namespace {

// True when the comma-separated list `value` holds `token` (any case).
bool holdsToken(std::string_view value, std::string_view token) {
  while (!value.empty()) {
    // For "keep-alive, Close" the first pass compares "keep-alive" and the second "Close"; the
    // last token has no comma and takes all that is left.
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
  // The earlier empty line wins, so a "\n\n" inside the body of a CRLF reply doesn't cut it short.
  if (lf == std::string_view::npos || (crlf != std::string_view::npos && crlf < lf)) {
    return reply.substr(crlf + 4);
  }
  return reply.substr(lf + 2);
}

bool closesConnection(std::string_view reply) {
  const std::string_view connection = headerField(reply, "Connection");
  if (holdsToken(connection, "close")) return true;
  // HTTP/1.0 closes by default, so only a "keep-alive" token keeps the connection open.
  const bool http10 = reply.substr(0, 9) == "HTTP/1.0 ";
  return http10 && !holdsToken(connection, "keep-alive");
}

}  // namespace corvane
