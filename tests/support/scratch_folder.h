#pragma once
// An empty folder of the test's own under the system's temporary folder,
// removed again with everything in it.

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/tick.h"

namespace corvane::test {

class ScratchFolder {
 public:
  ScratchFolder() {
    static std::atomic<unsigned> made{0};
    path_ = std::filesystem::temp_directory_path() /
            ("corvane-test-" + std::to_string(platform::tickCount()) + "-" +
             std::to_string(made++) + "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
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
