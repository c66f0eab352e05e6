// Parse speed of the JSON reader on a WebUI torrent list of 10,000 entries,
// measured side by side with nlohmann::json and RapidJSON in one run. The
// two libraries are used here only, never by the program.
//
// Usage: json_parse_bench [rounds]   (default 25)

#include <nlohmann/json.hpp>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "json/json_value.h"

namespace {

constexpr int torrentCount = 10000;

// Pieces of torrent names and labels: escapes the reader must resolve and
// UTF-8 bytes above 0x7F that pass through.
const char* const nameWords[] = {
    "Ubuntu",         "Debian.12.iso",   "Caf\xc3\xa9",          "M\xc3\xbcnchen",  "\\\"Live\\\"",
    "Season.01",      "1080p",           "x264-GROUP",           "back\\\\slash",   "a\\/b",
    "\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0", "FLAC", "Vol.2", "tab\\there", "\xe6\x9d\xb1\xe4\xba\xac",
    "Remastered",     "[2019]",          "Soundtrack",           "Directors.Cut",   "line\\nbreak",
};
const char* const labels[] = {"", "Movies", "Music", "Linux ISOs", "S\xc3\xa9ries", "\\\"Misc\\\"", "Books/Audio"};

std::string generateTorrentList() {
  std::mt19937 random(12345);
  const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  std::string text = R"({"build":30303,"label":[["Movies",2301],["Music",4012],["Linux ISOs",12]],"torrents":[)";
  char buffer[512];
  for (int i = 0; i < torrentCount; ++i) {
    std::string hash;
    for (int h = 0; h < 40; ++h) hash += "0123456789ABCDEF"[pick(16)];
    std::string name;
    const std::uint32_t words = 11 + pick(8);
    for (std::uint32_t w = 0; w < words; ++w) {
      if (w > 0) name += '.';
      name += nameWords[pick(sizeof nameWords / sizeof nameWords[0])];
    }
    const unsigned long long size = 1000000ull + (static_cast<unsigned long long>(random()) << 6);
    const std::uint32_t progress = pick(4) == 0 ? 1000 : pick(1001);
    const unsigned long long downloaded = size / 1000 * progress;
    const unsigned long long uploaded = downloaded / (1 + pick(5));
    std::snprintf(buffer, sizeof buffer,
                  "%s[\"%s\",%u,\"%s\",%llu,%u,%llu,%llu,%u,%u,%u,%d,\"%s\",%u,%u,%u,%u,%u,%d,%llu]",
                  i > 0 ? "," : "", hash.c_str(), 136 + pick(100), name.c_str(), size, progress, downloaded,
                  uploaded, pick(5000), pick(100000), pick(2000000), progress == 1000 ? -1 : static_cast<int>(pick(86400)),
                  labels[pick(sizeof labels / sizeof labels[0])], pick(50), pick(500), pick(20), pick(900),
                  pick(65536), static_cast<int>(i), size - downloaded);
    text += buffer;
  }
  text += R"(],"torrentc":"1948265012"})";
  return text;
}

// One reader under test: parses the list and returns the number of torrents
// it found, which must equal the generated count.
struct Reader {
  const char* name;
  std::function<std::size_t()> parse;
  std::vector<double> seconds;
};

// Times every reader once per round, in turn, so that a change in machine
// load strikes all of them alike.
void timeInRounds(int rounds, std::vector<Reader>& readers) {
  for (int round = 0; round < rounds; ++round) {
    for (Reader& reader : readers) {
      const auto start = std::chrono::steady_clock::now();
      const std::size_t found = reader.parse();
      const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
      if (found != static_cast<std::size_t>(torrentCount)) {
        std::fprintf(stderr, "%s found %zu torrents, not %d\n", reader.name, found, torrentCount);
        std::exit(1);
      }
      reader.seconds.push_back(elapsed.count());
    }
  }
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The median over the rounds of how many times faster `a` was than `b`.
double medianSpeedRatio(const Reader& a, const Reader& b) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < a.seconds.size(); ++i) ratios.push_back(b.seconds[i] / a.seconds[i]);
  return median(ratios);
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 25;
  const std::string text = generateTorrentList();
  const double megabytes = static_cast<double>(text.size()) / 1e6;

  std::vector<Reader> readers;
  readers.push_back({"corvane", [&] {
                       corvane::JsonObject document;
                       if (!document.parse(text) || !document.has("torrents", corvane::JsonKind::Array)) {
                         return std::size_t{0};
                       }
                       return document.get("torrents").asArray().size();
                     }, {}});
  readers.push_back({"nlohmann::json", [&] {
                       const nlohmann::json document = nlohmann::json::parse(text, nullptr, false);
                       if (document.is_discarded() || !document.contains("torrents")) return std::size_t{0};
                       return document["torrents"].size();
                     }, {}});
  readers.push_back({"RapidJSON", [&] {
                       rapidjson::Document document;
                       document.Parse(text.data(), text.size());
                       if (document.HasParseError() || !document.HasMember("torrents")) return std::size_t{0};
                       return static_cast<std::size_t>(document["torrents"].Size());
                     }, {}});
  timeInRounds(runs, readers);

  std::printf("torrent list: %d torrents, %.2f MB; %d rounds, each reader once per round\n", torrentCount,
              megabytes, runs);
  std::printf("  (parse into a document and free it; MB/s from the median time)\n");
  for (const Reader& reader : readers) {
    std::printf("  %-15s %8.1f MB/s\n", reader.name, megabytes / median(reader.seconds));
  }
  std::printf("  corvane speed / nlohmann::json speed = %.2f (median of per-round ratios)\n",
              medianSpeedRatio(readers[0], readers[1]));
  std::printf("  corvane speed / RapidJSON speed      = %.2f (median of per-round ratios)\n",
              medianSpeedRatio(readers[0], readers[2]));
  return 0;
}
