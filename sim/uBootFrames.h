#pragma once
// The module bootloader's frames as the simulated module builds and parses
// them: short frames (header, 8-bit length, data, CRC-8) and long frames of
// type 15 (header, 16-bit length, data, CRC-16), little-endian.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

constexpr uint8_t cLongFrameType = 15;
constexpr uint8_t cPowerOnFrameType = 1;

constexpr uint8_t FrameTypeOf(uint8_t header) { return (header >> 3) & 15; }

std::vector<uint8_t> BuildShortFrame(uint8_t header, const std::vector<uint8_t>& data);
// A long frame; its header byte may carry bits that receivers ignore
// (bits 0..2 and 7 beside the type).
std::vector<uint8_t> BuildLongFrame(const std::vector<uint8_t>& data, uint8_t header = cLongFrameType << 3);

// The 32-bit field of a frame's data that starts at byte at.
uint32_t U32At(const std::vector<uint8_t>& data, std::size_t at);

struct TBootFrame {
  uint8_t Header = 0;
  std::vector<uint8_t> Data;
  bool CrcGood = false;
};

// Collects bytes into frames. A frame whose length field is larger than the
// module accepts is dropped together with the rest of the input.
class TBootFrameParser {
public:
  explicit TBootFrameParser(std::size_t maxData) : FMaxData(maxData) {}
  void Feed(const uint8_t* data, std::size_t n);
  std::optional<TBootFrame> Next();
  void Clear() { FBuffer.clear(); }

private:
  std::size_t FMaxData;
  std::vector<uint8_t> FBuffer;
};
