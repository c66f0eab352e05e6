#pragma once
// Reading a private message ("$To:") that the hub relays.

#include <optional>
#include <string>
#include <string_view>

namespace corvane {

struct PrivateMessage {
  std::string sender;
  std::string text;  // as it came, still escaped
};

// Reads the arguments of "$To:", which read
// "<recipient> From: <sender> $<<sender>> <text>". The sender is the third
// space-ended word; the text is everything after the fourth word's space.
// The recipient and the other words are not checked. Nothing when the
// arguments hold fewer than four space-ended words.
std::optional<PrivateMessage> parsePrivateMessage(std::string_view arguments);

}  // namespace corvane
