#pragma once
// Byte-order helpers of the worker.
#include <cstdint>

// high * 256 + low.
constexpr uint16_t MakeWord(uint8_t high, uint8_t low) {
  return static_cast<uint16_t>(high << 8 | low);
}
