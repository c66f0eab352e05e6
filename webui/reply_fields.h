#pragma once
// Reading a collected reply (as `HttpExchange::takeResponse` gives it: the
// status line and header fields as received, then the body) for what the
// kept-alive APIs need of it: one header field, the body, and whether the
// peer closes the connection after it. Pure functions of the reply bytes.

#include <string_view>

namespace corvane {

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
