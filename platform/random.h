#pragma once
// Random bytes from the operating system's secure generator, for what a
// peer must not guess (a client's private identity, a token).

#include <cstddef>
#include <cstdint>

namespace corvane::platform {

// Fills `bytes[0]` to `bytes[size - 1]` with bytes from the system's
// cryptographically secure generator and returns true; `size` 0 returns
// true and touches nothing. Blocks only while the system has not yet
// gathered enough entropy since its start, and never for I/O otherwise.
// On failure (no generator could be reached) returns false with the `size`
// bytes all zero.
bool secureRandomBytes(std::uint8_t* bytes, std::size_t size);

}  // namespace corvane::platform
