#include "hub/private_message.h"

#include <cstddef>

namespace corvane {

std::optional<PrivateMessage> parsePrivateMessage(std::string_view arguments) {
  constexpr int headerWords = 4;  // recipient, "From:", sender, "$<speaker>"
  constexpr int senderWord = 2;
  constexpr int speakerWord = 3;
  std::string_view sender;
  std::string_view speakerForm;
  std::size_t position = 0;
  for (int word = 0; word < headerWords; ++word) {
    const std::size_t end = arguments.find(' ', position);
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view text = arguments.substr(position, end - position);
    if (word == senderWord) sender = text;
    if (word == speakerWord) speakerForm = text;
    position = end + 1;
  }
  const bool framed = speakerForm.size() >= 3 && speakerForm.substr(0, 2) == "$<" &&
                      speakerForm.back() == '>';
  const std::string_view speaker =
      framed ? speakerForm.substr(2, speakerForm.size() - 3) : sender;
  return PrivateMessage{sender, speaker, arguments.substr(position)};
}

}  // namespace corvane
