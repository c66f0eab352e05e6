#include "util/console_log.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace corvane {
namespace {

platform::WallTime at(std::int64_t utcSeconds, std::int32_t offsetSeconds) {
  platform::WallTime time;
  time.utcSeconds = utcSeconds;
  time.utcOffsetSeconds = offsetSeconds;
  return time;
}

TEST(IsoTimestamp, GivesLocalDateAndTimeWithTheOffsetFromUtc) {
  struct Row {
    const char* what;
    std::int64_t utcSeconds;
    std::int32_t offsetSeconds;
    const char* text;
  };
  const Row rows[] = {
      {"the epoch in UTC", 0, 0, "1970-01-01T00:00:00+00:00"},
      {"an hour east", 1798203787, 3600, "2026-12-25T14:03:07+01:00"},
      {"half an hour west, back over midnight", 1798156800, -(3 * 3600 + 1800),
       "2026-12-24T20:30:00-03:30"},
      {"forward over the new year", 1798761599, 3600, "2027-01-01T00:59:59+01:00"},
      {"a leap day", 1709208000, 0, "2024-02-29T12:00:00+00:00"},
      {"the century without a leap day", 4107542400, 0, "2100-03-01T00:00:00+00:00"},
      {"the second before the epoch", -1, 0, "1969-12-31T23:59:59+00:00"},
      {"the largest offset", 0, 14 * 3600, "1970-01-01T14:00:00+14:00"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(isoTimestamp(at(row.utcSeconds, row.offsetSeconds)), row.text);
  }
}

std::string contentsOf(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return test::withoutCarriageReturns(
      std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
}

// A log in a scratch folder whose clock moves one second at each reading,
// from 2026-12-25T14:03:07+01:00 on, so that each line shows when its
// first byte was written.
struct LogFixture {
  test::ScratchFolder folder;
  std::filesystem::path path = folder.path() / "corvane.log";
  std::int64_t next = 1798203787;
  ConsoleLog log;

  bool open(std::string& problem) {
    return log.open(path.string(), [this] { return at(next++, 3600); }, problem);
  }
};

TEST(ConsoleLog, StampsEachLineWhenItsFirstByteIsWritten) {
  struct Row {
    const char* what;
    std::vector<std::string> writes;
    std::string file;
  };
  const std::string t0 = "2026-12-25T14:03:07+01:00";
  const std::string t1 = "2026-12-25T14:03:08+01:00";
  const Row rows[] = {
      {"one line", {"* Stopped.\n"}, t0 + " * Stopped.\n"},
      {"lines of one write share a reading", {"a\nb\n"}, t0 + " a\n" + t0 + " b\n"},
      {"a line in two writes keeps the time of its start",
       {"* Connecting to DC hub... ", "done.\n", "next\n"},
       t0 + " * Connecting to DC hub... done.\n" + t1 + " next\n"},
      {"a write that ends inside a line", {"one\ntw", "o\n"}, t0 + " one\n" + t0 + " two\n"},
      {"an empty line is the time alone", {"Starting corvane.\n\n"},
       t0 + " Starting corvane.\n" + t0 + "\n"},
      {"an empty write reads no time", {"", "x\n"}, t0 + " x\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LogFixture fixture;
    std::string problem;
    ASSERT_TRUE(fixture.open(problem)) << problem;
    for (const std::string& text : row.writes) fixture.log.write(text);
    fixture.log.flush();
    EXPECT_EQ(contentsOf(fixture.path), row.file);
  }
}

TEST(ConsoleLog, AppendsToAnExistingFileAndCreatesAMissingOne) {
  for (const bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "existing file" : "new file");
    LogFixture fixture;
    const std::string before = exists ? "2026-12-24T09:00:00+01:00 * Stopped.\n" : "";
    if (exists) fixture.folder.write("corvane.log", before);
    std::string problem;
    ASSERT_TRUE(fixture.open(problem)) << problem;
    EXPECT_TRUE(fixture.log.isOpen());
    fixture.log.write("Starting corvane.\n");
    fixture.log.flush();
    EXPECT_EQ(contentsOf(fixture.path), before + "2026-12-25T14:03:07+01:00 Starting corvane.\n");
  }
}

TEST(ConsoleLog, PathThatCannotBeOpenedSaysWhyAndWritesNothing) {
  test::ScratchFolder folder;
  std::filesystem::create_directories(folder.path() / "logs");
  struct Row {
    std::filesystem::path path;
    std::string problem;
  };
  const Row rows[] = {
      {folder.path() / "missing" / "corvane.log", "no such folder."},
      {folder.path() / "logs", "a folder, not a file."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path.string());
    ConsoleLog log;
    std::string problem;
    EXPECT_FALSE(log.open(row.path.string(), {}, problem));
    EXPECT_EQ(problem, row.problem);
    EXPECT_FALSE(log.isOpen());
    log.write("* Stopped.\n");  // does nothing
    log.flush();
  }
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing"));
}

}  // namespace
}  // namespace corvane
