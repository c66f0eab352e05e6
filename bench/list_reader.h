#pragma once
// One way of reading a WebUI torrent list for the JSON benchmark: each
// parses the text it was made for, reads from every entry the fields the
// bot uses, adds them into a digest, and frees what it built. All readers
// of one text must give the same digest, which also keeps the compiler
// from dropping reads whose results would otherwise go unused.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace corvane::bench {

// The elements of an entry the bot reads.
constexpr std::size_t hashElement = 0;
constexpr std::size_t nameElement = 2;
constexpr std::size_t progressElement = 4;
constexpr std::size_t labelElement = 11;
constexpr std::size_t completedElement = 24;  // only in entries of 25 elements or more

// What a reader found: every byte of every hash, name and label added up,
// and every progress and completion time.
struct ListDigest {
  std::size_t torrents = 0;
  std::uint64_t textBytes = 0;
  std::uint64_t byteSum = 0;
  double numbers = 0;

  // One entry's fields; `completed` 0 where the entry has none.
  void addTorrent(std::string_view hash, std::string_view name, double progress,
                  std::string_view label, double completed) {
    ++torrents;
    for (const std::string_view text : {hash, name, label}) addText(text);
    addNumber(progress);
    addNumber(completed);
  }

  // The same, field by field, for readers that see them one at a time:
  // the sums do not depend on the order.
  void addText(std::string_view text) {
    textBytes += text.size();
    for (const char c : text) byteSum += static_cast<unsigned char>(c);
  }
  void addNumber(double value) { numbers += value; }

  // Adds what `entry` holds, counted as one torrent.
  void addEntry(const ListDigest& entry) {
    ++torrents;
    textBytes += entry.textBytes;
    byteSum += entry.byteSum;
    numbers += entry.numbers;
  }

  bool operator==(const ListDigest& other) const {
    return torrents == other.torrents && textBytes == other.textBytes &&
           byteSum == other.byteSum && numbers == other.numbers;
  }
};

class ListReader {
 public:
  virtual ~ListReader() = default;

  // What the figures call it.
  virtual const char* name() const = 0;

  // Work done before each `read` and not timed: what the program could have
  // done as the bytes arrived (a copy a reader writes over, in situ).
  virtual void prepare() {}

  // Parses the text, adds every entry to `digest`, frees what it built.
  // False when the text did not read as a list.
  virtual bool read(ListDigest& digest) = 0;
};

}  // namespace corvane::bench
