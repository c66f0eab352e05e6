#pragma once
// Reading what the WebUI's replies say about the login: the token page's
// token and the cookies the token is bound to, and whether a reply refused
// the credentials. Pure functions of the raw reply bytes.

#include <string>
#include <string_view>

namespace corvane {

// The text after the first ">" that follows the first "div id='token'" in
// `reply` (header fields included in the search), up to the next "</div", or
// to the end of the reply when no "</div" follows. Empty when the marker or
// the ">" is missing, or nothing stands between them and the end.
std::string extractToken(std::string_view reply);

// The cookies set by the header section of `reply` (up to its first empty
// line), ready for a "Cookie: " line: the name=value of each "Set-Cookie"
// field (name matched in any case), attributes after the first ";" dropped,
// blanks around it trimmed, joined by "; " in the order set; a later cookie
// of the same name replaces the earlier. A value without "=" or holding
// control bytes is skipped. Empty when the reply sets no cookie.
std::string extractCookies(std::string_view reply);

// The status of `reply` (`httpStatusOf`) when it refuses the login: 401
// (credentials missing or wrong) or 403 (these credentials are not let
// in). 0 for every other reply.
int refusedLoginStatus(std::string_view reply);

// The same for a reply whose status code (as `httpStatusOf` reads it) is
// `status`.
int refusedLoginCode(int status);

}  // namespace corvane
