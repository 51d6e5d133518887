#pragma once
// Byte-order helpers of the worker.
#include <array>
#include <cstdint>

// high * 256 + low.
constexpr uint16_t MakeWord(uint8_t high, uint8_t low) {
  return static_cast<uint16_t>(high << 8 | low);
}

struct TWordBytes {
  uint8_t High;
  uint8_t Low;
};

constexpr TWordBytes SplitWord(uint16_t word) {
  return {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word & 0xFF)};
}

// Most significant byte first.
constexpr std::array<uint8_t, 4> SplitDWord(uint32_t value) {
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}
