#pragma once
// An empty folder of the test's own under the system's temporary folder,
// removed again with everything in it.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/tick.h"

namespace corvane::test {

class ScratchFolder {
 public:
  // The folder is made by this constructor and by nothing else: a name
  // already taken is never shared. Processes of the same test executable
  // start side by side under CTest with the same tick and, under Wine, the
  // same addresses, so a name alone cannot tell them apart; the creation,
  // which fails where the name exists, does.
  ScratchFolder() {
    static std::atomic<unsigned> made{0};
    const std::filesystem::path temp = std::filesystem::temp_directory_path();
    const std::string stem = "corvane-test-" + std::to_string(platform::tickCount()) + "-" +
                             std::to_string(reinterpret_cast<std::uintptr_t>(this)) + "-";
    std::error_code error;
    do {
      path_ = temp / (stem + std::to_string(made++));
      created_ = std::filesystem::create_directory(path_, error);
    } while (!created_ && !error);
  }
  // Only a folder this one made is removed.
  ~ScratchFolder() {
    std::error_code ignored;
    if (created_) std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes `bytes` to the file `name` inside the folder.
  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(path_ / name, std::ios::binary) << bytes;
  }

 private:
  std::filesystem::path path_;
  bool created_ = false;
};

// `text` with every CR removed (Windows ends redirected lines with CR LF).
inline std::string withoutCarriageReturns(std::string text) {
  std::string out;
  for (char c : text) {
    if (c != '\r') out.push_back(c);
  }
  return out;
}

}  // namespace corvane::test
