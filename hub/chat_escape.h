#pragma once
// The escaping NMDC peers apply to the text of chat and private messages, so
// that a `$` or `|` the sender typed cannot end the message or start a
// command, and a zero byte cannot end it early for a hub written in C; and
// the same texts between UTF-8, as the program holds them, and the
// encoding a hub speaks.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "util/text_encoding.h"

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

// Appends `text` (UTF-8) as it stands inside a chat or private message on a
// hub that speaks `encoding`: converted (`TextEncoding::fromUtf8`: "?" for
// what the code page lacks), then escaped as `escapeChat` does, except that
// on a code page a zero byte becomes "?", which has no U+FFFD. With UTF-8
// this is `appendEscapedChat(out, text)`.
void appendEscapedChat(std::string& out, std::string_view text, const TextEncoding& encoding);

// The size of what `appendEscapedChat(out, text, encoding)` appends;
// nothing is built.
std::size_t encodedChatSize(std::string_view text, const TextEncoding& encoding);

// What each byte of `text` (UTF-8) costs in what `appendEscapedChat(out,
// text, encoding)` appends, in `sizes` (resized to `text.size()`), so that
// their sum is its size. With UTF-8 each byte costs its `escapedSizeAt`. On
// a code page a character is one byte there (its escape, for `$`, `|` and
// an `&` that needs one), charged to the character's first byte, and the
// other bytes of the character cost 0; a maximal invalid UTF-8 part, which
// becomes one "?", is charged the same way. So a text cut before a byte
// that costs more than 0 never splits a character of the wire.
void escapedSizes(std::string_view text, const TextEncoding& encoding,
                  std::vector<std::size_t>& sizes);

// A text that goes to a hub that speaks `encoding` unescaped (a nick, the
// password), in the hub's encoding: `text` itself with UTF-8, else its
// conversion (`TextEncoding::fromUtf8`), held in `storage`. Valid as long as
// both are and `storage` is unchanged.
std::string_view inHubEncoding(std::string_view text, const TextEncoding& encoding,
                               std::string& storage);

// A text from a hub that speaks `encoding` that is not escaped (a nick, the
// hub's name, a notice), as UTF-8: `wire` itself with UTF-8, else its
// conversion (`TextEncoding::toUtf8`), held in `storage`. Valid as long as
// both are and `storage` is unchanged.
std::string_view fromHubEncoding(std::string_view wire, const TextEncoding& encoding,
                                 std::string& storage);

// Appends the text a sender typed in a message from a hub that speaks
// `encoding`, as UTF-8: unescaped as `unescapeChat` does, then converted
// (`TextEncoding::toUtf8`: U+FFFD for each byte the code page leaves
// undefined). With UTF-8 this is `appendUnescapedChat(out, text)`: the
// bytes pass as they came, valid UTF-8 or not.
void appendUnescapedChat(std::string& out, std::string_view text, const TextEncoding& encoding);

}  // namespace corvane
