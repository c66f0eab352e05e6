#pragma once
// The escaping NMDC peers apply to the text of chat and private messages, so
// that a `$` or `|` the sender typed cannot end the message or start a
// command, and a zero byte cannot end it early for a hub written in C.

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// `text` as it may stand inside a chat or private message: `$` becomes
// "&#36;", `|` becomes "&#124;", an `&` that begins "&#36;", "&#124;" or
// "&amp;" becomes "&amp;", and a zero byte becomes U+FFFD in UTF-8 (EF BF
// BD: hubs written in C end the line at a zero byte); every other byte
// stays. The result holds no `$`, `|` or zero byte, and `unescapeChat`
// gives `text` back with each zero byte as U+FFFD.
std::string escapeChat(std::string_view text);

// Appends `escapeChat(text)` to `out`.
void appendEscapedChat(std::string& out, std::string_view text);

// How many bytes `escapeChat(text)` writes for the byte `text[i]`: 5 for
// `$`, 6 for `|`, 5 for an `&` that begins "&#36;", "&#124;" or "&amp;",
// 3 for a zero byte, 1 for any other. `i` must be less than `text.size()`.
std::size_t escapedSizeAt(std::string_view text, std::size_t i);

// The size of `escapeChat(text)`, the sum of `escapedSizeAt` over its
// bytes; nothing is built.
std::size_t escapedChatSize(std::string_view text);

// The text the sender typed: "&#36;" becomes `$`, "&#124;" becomes `|` and
// "&amp;" becomes `&`, read once from left to right (so "&amp;#36;" gives
// "&#36;"); everything else stays, a lone `&` and zero bytes included.
std::string unescapeChat(std::string_view text);

// Appends `unescapeChat(text)` to `out`.
void appendUnescapedChat(std::string& out, std::string_view text);

}  // namespace corvane
