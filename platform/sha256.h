#pragma once
// SHA-256, as the system's own cryptography computes it.

#include <array>
#include <cstdint>
#include <string_view>

namespace corvane::platform {

using Sha256Digest = std::array<std::uint8_t, 32>;

// The SHA-256 digest of `bytes` into `digest`. False, `digest` untouched,
// when the system could not compute it.
bool sha256(std::string_view bytes, Sha256Digest& digest);

}  // namespace corvane::platform
