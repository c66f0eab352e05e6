// SHA-256 through OpenSSL, the library the TLS sessions use.

#include "platform/sha256.h"

#include <openssl/evp.h>

namespace corvane::platform {

bool sha256(std::string_view bytes, Sha256Digest& digest) {
  Sha256Digest out{};
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), out.data(), &length, EVP_sha256(), nullptr) != 1 ||
      length != out.size()) {
    return false;
  }
  digest = out;
  return true;
}

}  // namespace corvane::platform
