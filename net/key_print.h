#pragma once
// The key print that names a server's certificate, as ADC writes it in a
// hub's address: "SHA256/" and the SHA-256 digest of the certificate's DER
// bytes (the certificate as the server sends it in the handshake) in
// base32 (RFC 4648 alphabet, upper case, no padding): 52 characters.

#include <string>
#include <string_view>

namespace corvane {

inline constexpr std::string_view keyPrintPrefix = "SHA256/";

// The key print of the certificate whose DER bytes are `certificateDer`.
// Empty when the digest could not be computed.
std::string keyPrintOf(std::string_view certificateDer);

// When `text` is a key print (the prefix as written above, then 52 base32
// characters, letters in either case, that encode 32 bytes), sets
// `canonical` to it as `keyPrintOf` writes it and returns true; otherwise
// returns false and leaves `canonical` untouched.
bool canonicalKeyPrint(std::string_view text, std::string& canonical);

}  // namespace corvane
