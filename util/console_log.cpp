#include "util/console_log.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>
#include <utility>

#include "util/format.h"

namespace corvane {
namespace {

struct CivilDate {
  std::int64_t year;
  unsigned month;  // 1 to 12
  unsigned day;    // 1 to 31
};

// The proleptic Gregorian date `days` after 1970-01-01 (before it when
// negative): eras of 400 years repeat exactly, so the day within its era
// gives the year, and a year counted from March puts the leap day last.
CivilDate civilFromDays(std::int64_t days) {
  days += 719468;  // from 0000-03-01
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t dayOfEra = days - era * 146097;                                    // [0, 146096]
  const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;  // 0 is March
  CivilDate date;
  date.day = static_cast<unsigned>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
  date.month = static_cast<unsigned>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
  date.year = yearOfEra + era * 400 + (date.month <= 2 ? 1 : 0);
  return date;
}

// Floor division, so that a moment before 1970 falls on the day before.
std::int64_t floorDiv(std::int64_t value, std::int64_t divisor) {
  const std::int64_t quotient = value / divisor;
  return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

bool isFolder(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

std::string openFault(const std::string& path, int openError) {
  // Windows refuses to open a folder with a denied permission.
  if (isFolder(path)) return "a folder, not a file.";
  if (openError == ENOENT || openError == ENOTDIR) return "no such folder.";
  if (openError == EACCES || openError == EPERM || openError == EROFS) {
    return "cannot be written (permission denied).";
  }
  return "cannot be written.";
}

}  // namespace

std::string isoTimestamp(platform::WallTime time) {
  const std::int64_t local = time.utcSeconds + time.utcOffsetSeconds;
  const std::int64_t days = floorDiv(local, 86400);
  const std::int64_t secondOfDay = local - days * 86400;
  const CivilDate date = civilFromDays(days);
  const std::int32_t offset = time.utcOffsetSeconds;
  const std::int32_t offsetMinutes = (offset < 0 ? -offset : offset) / 60;
  return formatString("%04lld-%02u-%02uT%02lld:%02lld:%02lld%c%02d:%02d",
                      static_cast<long long>(date.year), date.month, date.day,
                      static_cast<long long>(secondOfDay / 3600),
                      static_cast<long long>(secondOfDay / 60 % 60),
                      static_cast<long long>(secondOfDay % 60), offset < 0 ? '-' : '+',
                      static_cast<int>(offsetMinutes / 60), static_cast<int>(offsetMinutes % 60));
}

bool ConsoleLog::open(const std::string& path, LocalTimeClock clock, std::string& problem) {
  file_.reset();
  atLineStart_ = true;
  if (isFolder(path)) {
    problem = "a folder, not a file.";
    return false;
  }
  errno = 0;
  // Text mode: on Windows a line ends in CR LF, as its editors expect.
  std::FILE* opened = std::fopen(path.c_str(), "a");
  if (opened == nullptr) {
    problem = openFault(path, errno);
    return false;
  }
  file_.reset(opened);
  clock_ = clock ? std::move(clock) : LocalTimeClock(platform::wallClockNow);
  return true;
}

void ConsoleLog::write(std::string_view text) {
  if (!file_) return;
  std::string stamp;
  while (!text.empty()) {
    if (atLineStart_) {
      // One reading of the clock serves every line this text starts.
      if (stamp.empty()) stamp = isoTimestamp(clock_());
      std::fwrite(stamp.data(), 1, stamp.size(), file_.get());
      // An empty line is the timestamp alone, with no blank at its end.
      if (text.front() != '\n') std::fputc(' ', file_.get());
    }
    const std::size_t end = text.find('\n');
    const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
    std::fwrite(text.data(), 1, length, file_.get());
    atLineStart_ = end != std::string_view::npos;
    text.remove_prefix(length);
  }
}

void ConsoleLog::flush() {
  if (file_) std::fflush(file_.get());
}

}  // namespace corvane
