/*
 * Computes three checksums with one table lookup per byte. The tables are built at compile time
 * from their polynomials, and each function folds the bytes in from first to last, starting from
 * its own initial value.
 */
#include "common/uChecksums.h"

#include <array>

namespace {

// Table of a reflected 8-bit CRC with the given bit-reversed polynomial.
constexpr std::array<uint8_t, 256> ReflectedTable8(uint8_t poly) {
  std::array<uint8_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    uint8_t crc = static_cast<uint8_t>(i);
    // One step per bit, lowest first: with 0x8C, index 0x80 has shifted down to 1 after seven
    // steps, and the eighth makes it 0x8C.
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint8_t>((crc & 1) ? (crc >> 1) ^ poly : crc >> 1);
    table[i] = crc;
  }
  return table;
}

constexpr std::array<uint16_t, 256> ReflectedTable16(uint16_t poly) {
  std::array<uint16_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<uint16_t>((crc & 1) ? (crc >> 1) ^ poly : crc >> 1);
    table[i] = crc;
  }
  return table;
}

constexpr auto cMaximTable = ReflectedTable8(0x8C);
constexpr auto cRohcTable = ReflectedTable8(0xE0);
constexpr auto cSdlcTable = ReflectedTable16(0x8408);

}  // namespace

uint8_t CommandCrc8(const uint8_t* data, uint16_t count) {
  uint8_t crc = 0;
  for (uint16_t i = 0; i < count; ++i) crc = cMaximTable[crc ^ data[i]];
  return crc;
}

uint8_t BootCrc8(const uint8_t* data, uint16_t count) {
  uint8_t crc = 0xFF;
  for (uint16_t i = 0; i < count; ++i) crc = cRohcTable[crc ^ data[i]];
  // With a count of 0 the complement turns the initial 0xFF into 0.
  return static_cast<uint8_t>(crc ^ 0xFF);
}

uint16_t BootCrc16(const uint8_t* data, uint16_t count) {
  uint16_t crc = 0xFFFF;
  // The low byte picks the entry; the high byte moves down to be folded with the next one.
  for (uint16_t i = 0; i < count; ++i)
    crc = static_cast<uint16_t>(cSdlcTable[(crc ^ data[i]) & 0xFF] ^ (crc >> 8));
  return static_cast<uint16_t>(crc ^ 0xFFFF);
}
