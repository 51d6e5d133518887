/*
 * Computes SHA-256 through Windows CNG, opening and closing the algorithm provider within each
 * call, so that no state outlasts it.
 */
#include <windows.h>
#include <bcrypt.h>

#include <stdexcept>

#include "common/uSha256.h"

TSha256 Sha256(const uint8_t* data, std::size_t size) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0)
    throw std::runtime_error("SHA-256 is not available");
  TSha256 digest{};
  const NTSTATUS status = BCryptHash(algorithm, nullptr, 0, const_cast<PUCHAR>(data), static_cast<ULONG>(size),
                                     digest.data(), static_cast<ULONG>(digest.size()));
  // Closed before the status is tested, so that the throw below cannot leak the handle.
  BCryptCloseAlgorithmProvider(algorithm, 0);
  if (status < 0) throw std::runtime_error("SHA-256 failed");
  return digest;
}
