#pragma once
// The text encoding a hub speaks, and converting its texts to and from
// UTF-8, the encoding of every text inside the program. Besides UTF-8 the
// encodings are single-byte code pages, whose characters come from the
// operating system.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

// The code page number of an encoding name: "UTF-8" (0: no conversion),
// "CP1250" to "CP1258", "CP866", "KOI8-R", "KOI8-U", "ISO-8859-1" to
// "ISO-8859-16" but -12 (the Windows numbers: 1250..., 866, 20866, 21866,
// 28591...). Letter case does not matter, nor do hyphens left out
// ("koi8r", "ISO88591"). None for any other name. Whether the system can
// convert it is another matter: `TextEncoding::open` tells.
std::optional<unsigned> codePageByName(std::string_view name);

// The encoding's name as the list above writes it, for code page numbers
// that `codePageByName` gives.
std::string codePageName(unsigned codePage);

// A code point's UTF-8 bytes appended to `out`.
void appendUtf8(std::string& out, char32_t codePoint);

// The length of the valid UTF-8 sequence that `text` (not empty) starts
// with; 0 when it starts with none, and `invalid` is then the length of the
// maximal invalid part there (1 to 3 bytes), which one U+FFFD stands for.
std::size_t utf8SequenceLength(std::string_view text, std::size_t& invalid);

// `text` with every byte sequence that is not valid UTF-8 (a stray
// continuation byte, a cut or overlong sequence, a surrogate, a value past
// U+10FFFF) shown as U+FFFD, one for each maximal invalid part as Unicode
// recommends; valid text comes back unchanged.
std::string validUtf8(std::string_view text);

// True when `text` is valid UTF-8 throughout.
bool isValidUtf8(std::string_view text);

// Conversion between UTF-8 and one encoding. Cheap to copy; holds no system
// resource.
class TextEncoding {
 public:
  // UTF-8: both conversions give their text back unchanged.
  TextEncoding() = default;

  // The encoding of `codePage` as `codePageByName` numbers it (0 is UTF-8);
  // none when the system cannot convert it.
  static std::optional<TextEncoding> open(unsigned codePage);

  // True for UTF-8, where nothing is converted.
  bool isUtf8() const { return codePage_ == 0; }
  unsigned codePage() const { return codePage_; }

  // UTF-8 text in the encoding: each character the code page lacks, and
  // each invalid UTF-8 sequence, becomes "?". One byte per character, so a
  // cut between bytes never splits a character.
  std::string fromUtf8(std::string_view text) const;

  // Text in the encoding as UTF-8: each byte the code page leaves undefined
  // becomes U+FFFD.
  std::string toUtf8(std::string_view text) const;

 private:
  unsigned codePage_ = 0;
  // The character of each byte, U+FFFD where the code page has none.
  std::array<char32_t, 256> characters_{};
  // Every character above U+007F the code page has, with its byte, in
  // ascending order of the character.
  std::vector<std::pair<char32_t, unsigned char>> bytes_;
};

}  // namespace corvane
