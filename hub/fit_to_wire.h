#pragma once
// Shortening a text to the length a hub takes, counted as the text goes on
// the wire (hub/hub_limits.h): the hub drops an over-long chat or private
// text whole, so the client sends a shortened one instead.

#include <cstddef>
#include <string>
#include <string_view>

#include "util/text_encoding.h"

namespace corvane {

// The text `start + variable + end` (unescaped, as for `sendChat` and
// `sendPrivate`) when its escaped form (`escapeChat`, the frame not
// counted) is at most `limit` bytes: then it is returned unchanged.
// Otherwise the variable part is shortened in its middle: its first and
// its last bytes are kept, as many of each as the limit allows (the first
// half of the room to its start, the rest to its end), with "..." between
// them, so that the escaped result is at most `limit` bytes. A byte of the
// text is kept or dropped whole, so no escape sequence on the wire is cut,
// and no UTF-8 sequence is cut either (a kept part never ends or begins
// inside one; bytes that are no valid UTF-8 count as single characters; a
// zero byte counts as the 3 bytes it goes out as). The fixed parts are
// kept whole: when they alone with "..." exceed the limit, the result is
// `start + "..." + end`, still over it.
//
// On a hub that speaks a code page (`encoding` not UTF-8) the text is
// counted as it goes out there (`encodedChatSize(text, encoding)`: one
// byte a character), so a text of letters that take two bytes in UTF-8
// keeps twice as many of them; every part is first made valid UTF-8
// (`validUtf8`), which changes nothing the hub receives but an invalid
// sequence running from one part into the next, and a cut never splits a
// character: a zero byte then counts as the 1 byte ("?") it goes out as.
// Pure.
std::string fitToWire(std::string_view start, std::string_view variable, std::string_view end,
                      std::size_t limit, const TextEncoding& encoding = TextEncoding());

// The same for a text of two variable parts, `start + first + middle +
// second + end`, each shortened in its middle as above. `second` is
// shortened first: `first` stays whole as long as it leaves `second` at
// least half of the room the two share (the limit less the fixed parts
// and a "..."). A longer `first` is shortened too, to what `second` whole
// leaves it when `second` needs no more than its half, else to its own
// half of the room (the limit less the fixed parts and two "..."), and
// `second` takes the rest. So an announcement keeps a long torrent name
// and its label within the limit, and a long label never leaves the name
// less than half. The fixed parts are kept whole: when they alone with two
// "..." exceed the limit, the result is `start + "..." + middle + "..." +
// end` (or with one "..." where a variable part is empty), still over it.
// `fitToWire(start, variable, end, limit)` is this with `first` and
// `middle` empty. On a code page, counted and cut as above. Pure.
std::string fitToWire(std::string_view start, std::string_view first, std::string_view middle,
                      std::string_view second, std::string_view end, std::size_t limit,
                      const TextEncoding& encoding = TextEncoding());

}  // namespace corvane
