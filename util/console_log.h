#pragma once
// A copy of the console's lines in a file (--log): each line as printed,
// without colour, after the local date and time its first byte was printed,
// appended to the file's end, so that a program started without a console
// still leaves its lines somewhere.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "platform/wall_clock.h"

namespace corvane {

// `time` in ISO 8601, to the second, with its offset from UTC:
// "2026-12-25T14:03:07+01:00", "1969-12-31T23:59:59-03:30",
// "2026-12-25T13:03:07+00:00". Years from 0 to 9999 take four digits.
std::string isoTimestamp(platform::WallTime time);

class ConsoleLog {
 public:
  // A log that is not open: `write` and `flush` do nothing.
  ConsoleLog() = default;

  // Opens the file at `path` to append to it, creating it when missing
  // (existing lines stay). True on success; a log that was open before is
  // closed first. False when it cannot be opened, with `problem` set to the
  // reason as one sentence: "no such folder." (a folder on the way is
  // missing), "a folder, not a file.", "cannot be written (permission
  // denied)." or "cannot be written."; the log is then not open. `clock`
  // gives the time of each line (the system's, `platform::wallClockNow`,
  // when empty).
  bool open(const std::string& path, LocalTimeClock clock, std::string& problem);

  bool isOpen() const { return file_ != nullptr; }

  // Appends `text` (console text: lines ended by line feeds, a text may
  // end inside a line and the next one go on with it). Each line gets the
  // timestamp and a blank before its first byte, taken when that byte is
  // written; an empty line is the timestamp alone. What the file takes reaches it at the latest at `flush`; a
  // write the system refuses (a full disk) is lost, and later ones are
  // tried again.
  void write(std::string_view text);

  // Hands what was written so far to the file.
  void flush();

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  std::unique_ptr<std::FILE, FileCloser> file_;
  LocalTimeClock clock_;
  bool atLineStart_ = true;
};

}  // namespace corvane
