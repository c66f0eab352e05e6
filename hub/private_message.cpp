#include "hub/private_message.h"

#include <cstddef>

namespace corvane {

std::optional<PrivateMessage> parsePrivateMessage(std::string_view arguments) {
  constexpr int headerWords = 4;  // recipient, "From:", sender, "$<sender>"
  constexpr int senderWord = 2;
  std::string_view sender;
  std::size_t position = 0;
  for (int word = 0; word < headerWords; ++word) {
    const std::size_t end = arguments.find(' ', position);
    if (end == std::string_view::npos) return std::nullopt;
    if (word == senderWord) sender = arguments.substr(position, end - position);
    position = end + 1;
  }
  return PrivateMessage{std::string(sender), std::string(arguments.substr(position))};
}

}  // namespace corvane
