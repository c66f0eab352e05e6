/*
 * Picks login data out of raw reply bytes: the token by a text search through the whole reply, the
 * cookies by walking the header lines alone, a refusal by the status code. No state is kept
 * between calls, and the strings returned own their bytes.
 */
#include "webui/token_reply.h"

#include <utility>
#include <vector>

#include "util/ascii_case.h"
#include "util/text_scan.h"
#include "webui/http_reply_reader.h"
#include "webui/reply_fields.h"

namespace corvane {
namespace {

constexpr std::string_view tokenMarker = "div id='token'";
constexpr std::string_view setCookieField = "set-cookie:";

// Only `text` is lowered, so `prefix` must already be in lower case.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lowerAscii(text[i]) != prefix[i]) return false;
  }
  return true;
}

bool hasControlBytes(std::string_view text) {
  for (const char byte : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass for control bytes.
    const unsigned char c = static_cast<unsigned char>(byte);
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

std::string extractToken(std::string_view reply) {
  const std::size_t marker = reply.find(tokenMarker);
  if (marker == std::string_view::npos) return std::string();
  const std::size_t open = reply.find('>', marker);
  if (open == std::string_view::npos) return std::string();
  const std::size_t close = reply.find("</div", open);
  const std::size_t end = close == std::string_view::npos ? reply.size() : close;
  // With ">" at 20 and "</div" at 26 this takes the 5 bytes from 21 to 25.
  return std::string(reply.substr(open + 1, end - open - 1));
}

std::string extractCookies(std::string_view reply) {
  std::vector<std::pair<std::string_view, std::string_view>> cookies;  // name, name=value
  forEachHeaderLine(reply, [&cookies](std::string_view line) {
    // Returning false moves on to the next header line; true would end the walk and lose later
    // cookies.
    if (!startsWithIgnoringCase(line, setCookieField)) return false;
    std::string_view pair = line.substr(setCookieField.size());
    pair = trimBlanks(pair.substr(0, pair.find(';')));
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos || equals == 0 || hasControlBytes(pair)) return false;
    const std::string_view name = trimBlanks(pair.substr(0, equals));
    bool replaced = false;
    for (auto& cookie : cookies) {
      if (cookie.first == name) {
        // Replaced in place, so the first position is kept: a=1, b=2, a=3 gives "a=3; b=2".
        cookie.second = pair;
        replaced = true;
      }
    }
    if (!replaced) cookies.emplace_back(name, pair);
    return false;
  });
  std::string joined;
  for (const auto& cookie : cookies) {
    if (!joined.empty()) joined += "; ";
    joined.append(cookie.second);
  }
  return joined;
}

int refusedLoginStatus(std::string_view reply) { return refusedLoginCode(httpStatusOf(reply)); }

int refusedLoginCode(int status) { return status == 401 || status == 403 ? status : 0; }

}  // namespace corvane
