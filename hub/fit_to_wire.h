#pragma once
// Shortening a text to the length a hub takes, counted as the text goes on
// the wire (hub/hub_limits.h): the hub drops an over-long chat or private
// text whole, so the client sends a shortened one instead.

#include <cstddef>
#include <string>
#include <string_view>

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
// inside one; bytes that are no valid UTF-8 count as single characters).
// The fixed parts are kept whole: when they alone with "..." exceed the
// limit, the result is `start + "..." + end`, still over it. Pure.
std::string fitToWire(std::string_view start, std::string_view variable, std::string_view end,
                      std::size_t limit);

}  // namespace corvane
