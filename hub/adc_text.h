#pragma once
// The escaping ADC applies to every parameter of a message, so that a text
// with spaces, newlines or backslashes stays one parameter of one message:
// a space becomes "\s", a newline "\n" and a backslash "\\".

#include <cstddef>
#include <string>
#include <string_view>

namespace corvane {

// Appends `text` as it stands inside an ADC parameter: a space becomes
// "\s", a newline "\n", a backslash "\\", and a zero byte U+FFFD in UTF-8
// (EF BF BD: hubs written in C end the text at a zero byte); every other
// byte stays. What is appended holds no space, newline or zero byte, and
// `appendUnescapedAdc` gives `text` back with each zero byte as U+FFFD.
void appendEscapedAdc(std::string& out, std::string_view text);

// `appendEscapedAdc` into a new text.
std::string escapeAdc(std::string_view text);

// The size of `escapeAdc(text)`; nothing is built.
std::size_t escapedAdcSize(std::string_view text);

// Appends the text the escaped parameter `escaped` stands for: "\s" gives a
// space, "\n" a newline and "\\" a backslash, read once from left to right
// (so "\\s" gives a backslash and an "s"). A backslash before any other
// byte, or at the end, is kept as it stands: peers that escape carelessly
// still get their words shown. Every other byte stays, zero bytes included.
void appendUnescapedAdc(std::string& out, std::string_view escaped);

// `appendUnescapedAdc` into a new text.
std::string unescapeAdc(std::string_view escaped);

}  // namespace corvane
