/*
 * Splits an ADC line into its parts without copying text: the views point into the caller's line.
 * The parser first collects all words in the parameter list, checks the leading ones that the type
 * letter calls for, then copies those views into their own fields and erases them from the list.
 * The other functions find fields by prefix and turn session IDs into integer keys and back.
 */
#include "hub/adc_message.h"

namespace corvane {
namespace {

constexpr std::size_t sidLength = 4;

bool isCommandByte(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// How many words before the parameters a message of `type` carries, or -1
// for no known type.
int headWords(char type) {
  switch (type) {
    case 'B':
    case 'U':
      return 1;
    case 'D':
    case 'E':
    case 'F':
      return 2;
    case 'C':
    case 'H':
    case 'I':
      return 0;
    default:
      return -1;
  }
}

void clear(AdcMessage& message) {
  message.type = '\0';
  message.command = {};
  message.source = {};
  message.target = {};
  message.features = {};
  message.parameters.clear();
}

}  // namespace

bool parseAdcMessage(std::string_view line, AdcMessage& message) {
  clear(message);
  // The lower bound makes the reads of bytes 1 to 3 below valid.
  if (line.size() < 4 || line.size() > maxAdcMessageBytes) return false;
  const int head = headWords(line[0]);
  if (head < 0) return false;
  if (!isCommandByte(line[1]) || !isCommandByte(line[2]) || !isCommandByte(line[3])) return false;
  if (line.size() > 4 && line[4] != ' ') return false;
  // Every space ends one word: "a  b" holds "a", "" and "b", and a message
  // ended by a space has a last, empty word.
  std::vector<std::string_view>& words = message.parameters;
  if (line.size() > 4) {
    std::string_view rest = line.substr(5);
    for (;;) {
      const std::size_t space = rest.find(' ');
      words.push_back(rest.substr(0, space));
      if (space == std::string_view::npos) break;
      rest.remove_prefix(space + 1);
    }
  }
  const std::size_t headCount = static_cast<std::size_t>(head);
  bool ok = words.size() >= headCount;
  if (ok && line[0] == 'U') {
    ok = !words[0].empty();
  } else if (ok && headCount > 0) {
    // The second word is read only for types with two head words; for F it is a feature list of
    // any length.
    ok = words[0].size() == sidLength && (line[0] == 'F' || headCount == 1 ||
                                          words[1].size() == sidLength);
  }
  if (!ok) {
    clear(message);
    return false;
  }
  message.type = line[0];
  message.command = line.substr(1, 3);
  if (headCount > 0) message.source = words[0];
  if (line[0] == 'D' || line[0] == 'E') message.target = words[1];
  if (line[0] == 'F') message.features = words[1];
  // Erasing list entries leaves source and target valid, as they view the line itself: "BINF ABCD
  // NIbob" ends with source "ABCD" and the one parameter "NIbob".
  words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(headCount));
  return true;
}

bool findAdcField(const AdcMessage& message, std::string_view name, std::string_view& value,
                  std::size_t from) {
  for (std::size_t i = from; i < message.parameters.size(); ++i) {
    const std::string_view parameter = message.parameters[i];
    if (parameter.size() >= name.size() && parameter.substr(0, name.size()) == name) {
      value = parameter.substr(name.size());
      return true;
    }
  }
  return false;
}

unsigned adcSidKey(std::string_view sid) {
  if (sid.size() != sidLength) return 0;
  unsigned key = 0;
  // The cast keeps bytes above 0x7F from sign-extending over the higher ones. "AAAB" becomes
  // 0x41414142.
  for (char c : sid) key = (key << 8) | static_cast<unsigned char>(c);
  // Four bytes never all zero in a session ID: they are base32 digits.
  return key;
}

void appendAdcSid(std::string& out, unsigned key) {
  // Highest byte first, the reverse of adcSidKey. A key of 0 would write four NUL bytes, so
  // callers rule it out beforehand.
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((key >> shift) & 0xFFu));
}

}  // namespace corvane
