#include "app/add_permission.h"

#include "util/ascii_case.h"

namespace corvane {

bool mayAddTorrents(std::string_view nick, const std::vector<std::string>& allowed,
                    const IsOperator& isOperator) {
  if (allowed.empty()) return true;
  bool operatorsAllowed = false;
  for (const std::string& entry : allowed) {
    if (equalsIgnoringAsciiCase(entry, operatorsEntry)) {
      operatorsAllowed = true;
    } else if (equalsIgnoringAsciiCase(entry, nick)) {
      return true;
    }
  }
  return operatorsAllowed && isOperator && isOperator(nick);
}

std::string torrentAddersLine(const std::vector<std::string>& allowed) {
  if (allowed.empty()) return std::string();
  std::string line = "* Torrents may be added by: ";
  for (std::size_t i = 0; i < allowed.size(); ++i) {
    if (i > 0) line += ", ";
    line += allowed[i];
  }
  line += ".\n";
  return line;
}

}  // namespace corvane
