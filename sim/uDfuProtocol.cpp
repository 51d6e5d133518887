/*
 * Computes zlib's CRC-32 in one call; no bytes give 0.
 */
#include "sim/uDfuProtocol.h"

#include <zlib.h>

uint32_t DfuCrc32(const uint8_t* data, std::size_t n) {
  return static_cast<uint32_t>(crc32(crc32(0, nullptr, 0), data, static_cast<uInt>(n)));
}
