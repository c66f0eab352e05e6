/*
 * Prints each status line through `printRed`, which sets the colour before every text, so no line
 * depends on the colour left by the one before.
 */
#include "webui/status_lines.h"

#include "util/format.h"

namespace corvane {

void printRed(const StatusOutput& output, std::string_view line, bool intensity) {
  output.setColour(true, false, false, intensity);
  output.print(line);
}

bool printListReading(const StatusOutput& output, const ListReading& reading,
                      const std::function<std::string()>& sample) {
  switch (reading.outcome) {
    case ListOutcome::Read:
      printRed(output, formatString("* Retrieved list of %d torrents.\n", static_cast<int>(reading.count)));
      return true;
    case ListOutcome::NotParsed:
      printRed(output, "* Failed to parse JSON!\n", true);
      printRed(output, "* The following JSON failed to parse:\n" + sample() + "\n");
      return false;
    // Leaves the switch for the lines at the end, where an outcome outside the enumerators would
    // also be reported as malformed.
    case ListOutcome::Malformed:
      break;
  }
  printRed(output, "* Malformed JSON response!\n", true);
  return false;
}

void printRefusedLogin(const StatusOutput& output, int status) {
  // 0 means no login was refused, so callers may pass a verdict's `refusedLogin` untested.
  if (status == 0) return;
  printRed(output, formatString("* The WebUI refused the login (HTTP %d): check User and Pass.\n", status));
}

void printNoList(const StatusOutput& output) { printRed(output, "* Couldn't get the list of torrents!\n"); }

}  // namespace corvane
