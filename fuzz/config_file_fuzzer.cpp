// Fuzzes the configuration file: any bytes as corvane.conf, read from a real
// file and validated by the loader. The loader must use the file all or
// nothing, read exactly the bytes before the first zero byte, and say why
// whenever it refuses a file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

#include "app/config_file.h"
#include "app/settings.h"
#include "fuzz/fuzz_check.h"
#include "tests/support/settings_compare.h"

namespace corvane {
namespace {

using fuzz::require;
using test::sameSettings;

// A file of this process in the temporary folder, removed at exit.
class ScratchFile {
 public:
  ScratchFile() {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    path_ = (error ? std::filesystem::path(".") : folder) /
            ("corvane_fuzz_" + std::to_string(std::random_device()()) + ".conf");
  }
  ~ScratchFile() {
    std::error_code error;
    std::filesystem::remove(path_, error);
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  std::string write(std::string_view bytes) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    require(static_cast<bool>(out), "the scratch file can be written");
    return path_.string();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace
}  // namespace corvane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace corvane;
  static const ScratchFile file;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = file.write(bytes);

  // What the file holds, byte for byte, up to the first zero byte.
  std::string expected(bytes);
  const bool readable = !expected.empty();
  expected.erase(std::min(expected.find('\0'), expected.size()));

  std::string text = "stale";
  std::string problem = "stale";
  const bool read = readConfigText(path, text, problem);
  require(read == readable, "a file is read when it is not empty");
  require(text == expected, "the text is what the file holds before the first zero byte");
  require(read ? problem.empty() : problem == "empty file.", "an empty file is said to be empty");

  Settings settings;
  settings.hubNick = "stale";
  const bool loaded = loadSettingsFrom(path, settings, problem);
  Settings parsed;
  std::string parseProblem = "stale";
  require(parseSettings(text, parsed, parseProblem) == loaded, "loading a file is parsing its text");
  require(sameSettings(settings, parsed), "loading a file gives the settings of its text");
  require(loaded == problem.empty(), "a refused file, and only a refused one, says why");
  if (read) require(problem == parseProblem, "a file read says what its text's parse says");
  if (!loaded) require(sameSettings(settings, defaultSettings()), "a rejected file gives every default");
  if (!problem.empty()) require(problem.back() == '.', "the reason is one sentence");
  return 0;
}
