#include "bench/torrent_list_json.h"

#include <cstdint>
#include <cstdio>
#include <random>

namespace corvane::bench {
namespace {

// Pieces of torrent names and labels, as JSON text: escapes and UTF-8.
const char* const nameWords[] = {
    "Ubuntu",         "Debian.12.iso", "Caf\xc3\xa9",    "M\xc3\xbcnchen", "\\\"Live\\\"",
    "Season.01",      "1080p",         "x264-GROUP",     "back\\\\slash",  "a\\/b",
    "\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0",  "FLAC",           "Vol.2",
    "tab\\there",     "\xe6\x9d\xb1\xe4\xba\xac",         "Remastered",     "[2019]",
    "Soundtrack",     "Directors.Cut", "line\\nbreak",   "WEB-DL",
};
const char* const labels[] = {"", "Movies", "Music", "Linux ISOs", "S\xc3\xa9ries", "\\\"Misc\\\"",
                              "Books/Audio"};

template <typename T, std::size_t n>
constexpr std::uint32_t countOf(T (&)[n]) {
  return static_cast<std::uint32_t>(n);
}

}  // namespace

std::string torrentListJson(int count, EntryForm form) {
  std::mt19937 random(12345);
  const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  std::string text =
      R"({"build":30303,"label":[["Movies",2301],["Music",4012],["Linux ISOs",12]],"torrents":[)";
  char buffer[1024];
  for (int i = 0; i < count; ++i) {
    std::string hash;
    for (int h = 0; h < 40; ++h) hash += "0123456789ABCDEF"[pick(16)];
    std::string name;
    const std::uint32_t words = 3 + pick(8);
    for (std::uint32_t w = 0; w < words; ++w) {
      name += nameWords[pick(countOf(nameWords))];
      name += '.';
    }
    name += std::to_string(i);
    const unsigned long long size = 1000000ull + (static_cast<unsigned long long>(random()) << 6);
    const std::uint32_t progress = pick(4) == 0 ? 1000 : pick(1001);
    const unsigned long long downloaded = size / 1000 * progress;
    int length = std::snprintf(
        buffer, sizeof buffer,
        "%s[\"%s\",%u,\"%s\",%llu,%u,%llu,%llu,%u,%u,%u,%d,\"%s\",%u,%u,%u,%u,%u,%d,%llu",
        i > 0 ? "," : "", hash.c_str(), 136 + pick(100), name.c_str(), size, progress, downloaded,
        downloaded / (1 + pick(5)), pick(5000), pick(100000), pick(2000000),
        progress == 1000 ? -1 : static_cast<int>(pick(86400)), labels[pick(countOf(labels))],
        pick(50), pick(500), pick(20), pick(900), pick(65536), i, size - downloaded);
    if (form == EntryForm::Long) {
      const long long added = 1690000000 + pick(10000000);
      const long long completed = progress == 1000 ? added + pick(100000) : 0;
      length += std::snprintf(buffer + length, sizeof buffer - static_cast<std::size_t>(length),
                              ",\"\",\"\",\"%s\",\"\",%lld,%lld,\"\",\"/srv/torrents\"",
                              progress == 1000 ? "Seeding" : "Downloading", added, completed);
    }
    text.append(buffer, static_cast<std::size_t>(length));
    text += ']';
  }
  text += R"(],"torrentc":"1948265012"})";
  return text;
}

}  // namespace corvane::bench
