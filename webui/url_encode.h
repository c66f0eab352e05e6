#pragma once
// Percent-encoding of the values placed in a WebUI request path.

#include <string>

namespace corvane {

// Replaces `text` by its percent-encoded form: ASCII letters and digits stay,
// every other byte (punctuation, "-", ".", "_" and "~" included, control
// bytes, bytes 0x80 to 0xFF) becomes "%" and two upper-case hex digits. The
// result is at most three times as long. Used for the URL handed to add-url.
void urlEncode(std::string& text);

// Replaces `token` by the form it takes in a request path: the URL-safe
// bytes (letters, digits, "-", ".", "_", "~") stay, as the WebUI issues its
// tokens; any other byte is percent-encoded as `urlEncode` does.
void encodeTokenForPath(std::string& token);

}  // namespace corvane
