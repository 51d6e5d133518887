/*
 * Hashes one whole buffer in memory through OpenSSL's one-shot SHA256.
 */
#include <openssl/sha.h>

#include "common/uSha256.h"

TSha256 Sha256(const uint8_t* data, std::size_t size) {
  TSha256 digest{};
  SHA256(data, size, digest.data());
  return digest;
}
