#pragma once
// Reading a private message ("$To:") that the hub relays.

#include <optional>
#include <string_view>

namespace corvane {

// The parts of one private message, as views into the text it was read
// from: valid as long as that text.
struct PrivateMessage {
  std::string_view sender;   // the nick after "From:": whose conversation this is
  std::string_view speaker;  // the nick inside "$<...>": who wrote this message
  std::string_view text;     // as it came, still escaped

  // True when someone other than the conversation's user wrote the message:
  // the hub's own notice about the conversation (a message it refused or
  // throttled). Nicks are compared byte for byte, as the hub checks that a
  // user's own messages carry the user's nick in both places.
  bool isHubNotice() const { return speaker != sender; }
};

// Reads the arguments of "$To:", which read
// "<recipient> From: <sender> $<<speaker>> <text>". The sender is the third
// space-ended word; the text is everything after the fourth word's space.
// The speaker is the fourth word without its "$<" and ">"; a fourth word
// not of that form names no speaker of its own, and the speaker is the
// sender. The recipient and the word "From:" are not checked. Nothing when
// the arguments hold fewer than four space-ended words.
std::optional<PrivateMessage> parsePrivateMessage(std::string_view arguments);

}  // namespace corvane
