// Fuzzes the configuration file: any bytes as corvane.conf, read from a real
// file and validated by the loader. The loader must use the file all or
// nothing, and read exactly the text before the first zero byte.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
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

  // What the file holds as a text stream reads it (line ends translated
  // where the system does so), up to the first zero byte.
  std::ifstream in(path);
  std::string expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const bool readable = !expected.empty();
  expected.erase(std::min(expected.find('\0'), expected.size()));

  std::string text = "stale";
  const bool read = readConfigText(path, text);
  require(read == readable, "a file is read when it is not empty");
  require(text == expected, "the text is what the file holds before the first zero byte");

  Settings settings;
  settings.hubNick = "stale";
  const bool loaded = loadSettingsFrom(path, settings);
  Settings parsed;
  require(parseSettings(text, parsed) == loaded, "loading a file is parsing its text");
  require(sameSettings(settings, parsed), "loading a file gives the settings of its text");
  if (!loaded) require(sameSettings(settings, defaultSettings()), "a rejected file gives every default");
  return 0;
}
