#pragma once
// A .torrent file made in the test, so that a real torrent client can be
// handed a torrent whose data the test controls: SHA-1 (which the pieces of
// a .torrent are hashed with) and the bencoding of a single-file torrent.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane::test {

// The 20-byte SHA-1 digest of `bytes`.
inline std::string sha1(std::string_view bytes) {
  std::uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
  std::string message(bytes);
  const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8u;
  message.push_back(static_cast<char>(0x80));
  while (message.size() % 64 != 56) message.push_back('\0');
  for (int shift = 56; shift >= 0; shift -= 8) message.push_back(static_cast<char>(bits >> shift));
  const auto rotate = [](std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); };
  for (std::size_t block = 0; block < message.size(); block += 64) {
    std::array<std::uint32_t, 80> w{};
    for (int i = 0; i < 16; ++i) {
      for (int j = 0; j < 4; ++j) {
        w[i] = (w[i] << 8) | static_cast<unsigned char>(message[block + 4 * i + j]);
      }
    }
    for (int i = 16; i < 80; ++i) w[i] = rotate(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; ++i) {
      std::uint32_t f = 0, k = 0;
      if (i < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999u;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1u;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDCu;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6u;
      }
      const std::uint32_t next = rotate(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = rotate(b, 30);
      b = a;
      a = next;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
  }
  std::string digest;
  for (const std::uint32_t word : h) {
    for (int shift = 24; shift >= 0; shift -= 8) digest.push_back(static_cast<char>(word >> shift));
  }
  return digest;
}

// A bencoded byte string.
inline std::string bencoded(std::string_view text) {
  return std::to_string(text.size()) + ":" + std::string(text);
}

// The .torrent of one file called `name` holding `data`, in pieces of
// `pieceBytes`, without trackers: a torrent client finds its data on disk
// or not at all.
inline std::string singleFileTorrent(std::string_view name, std::string_view data,
                                     std::size_t pieceBytes = 16384) {
  std::string pieces;
  for (std::size_t at = 0; at < data.size(); at += pieceBytes) pieces += sha1(data.substr(at, pieceBytes));
  // Dictionary keys in byte order, as bencoding requires.
  const std::string info = "d" + bencoded("length") + "i" + std::to_string(data.size()) + "e" +
                           bencoded("name") + bencoded(name) + bencoded("piece length") + "i" +
                           std::to_string(pieceBytes) + "e" + bencoded("pieces") +
                           bencoded(pieces) + "e";
  return "d" + bencoded("info") + info + "e";
}

}  // namespace corvane::test
