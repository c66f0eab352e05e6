#pragma once
// Reading a collected reply (as `HttpExchange::takeResponse` gives it: the
// status line and header fields as received, then the body) for what the
// kept-alive APIs need of it: one header field, the body, and whether the
// peer closes the connection after it; and its header lines one by one, for
// whatever else reads them. Pure functions of the reply bytes.

#include <cstddef>
#include <string_view>

namespace corvane {

// Calls `take(line)` for each header line of `reply` after the status line,
// its line break ("\r\n" or "\n") cut off, up to the empty line that ends
// the header section or the end of `reply`; stops early when `take` returns
// true. The lines are views into `reply`.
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

// The value of the first header field named `name` (matched in any ASCII
// case) in the header section of `reply`, blanks around it trimmed; empty
// when there is no such field. A view into `reply`.
std::string_view headerField(std::string_view reply, std::string_view name);

// What follows the empty line that ends the header section ("\r\n\r\n", or
// "\n\n" from a peer ending lines by LF alone); empty when the section does
// not end. A view into `reply`.
std::string_view replyBody(std::string_view reply);

// True when the header section says the peer closes the connection after
// this reply: a "Connection" field holding the token "close" (any case), or
// an "HTTP/1.0" status line without "Connection: keep-alive".
bool closesConnection(std::string_view reply);

}  // namespace corvane
