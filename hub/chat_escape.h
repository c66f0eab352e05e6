#pragma once
// The escaping NMDC peers apply to the text of chat and private messages, so
// that a `$` or `|` the sender typed cannot end the message or start a
// command.

#include <string>
#include <string_view>

namespace corvane {

// `text` as it may stand inside a chat or private message: `$` becomes
// "&#36;", `|` becomes "&#124;", and an `&` that begins "&#36;", "&#124;"
// or "&amp;" becomes "&amp;"; every other byte stays. The result holds no
// `$` or `|`, and `unescapeChat` gives `text` back.
std::string escapeChat(std::string_view text);

// The text the sender typed: "&#36;" becomes `$`, "&#124;" becomes `|` and
// "&amp;" becomes `&`, read once from left to right (so "&amp;#36;" gives
// "&#36;"); everything else stays, a lone `&` included.
std::string unescapeChat(std::string_view text);

}  // namespace corvane
