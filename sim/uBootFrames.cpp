/*
 * Builds checksummed frames and cuts a stream of bytes back into them. Feed only appends; Next
 * takes at most one frame from the front, so it has to be called again until it returns none. A
 * frame with a wrong checksum is still returned, marked by CrcGood.
 */
#include "sim/uBootFrames.h"

#include "common/uChecksums.h"

std::vector<uint8_t> BuildShortFrame(uint8_t header, const std::vector<uint8_t>& data) {
  // The length has one byte, so data may hold 255 bytes at most.
  std::vector<uint8_t> frame{header, static_cast<uint8_t>(data.size())};
  frame.insert(frame.end(), data.begin(), data.end());
  frame.push_back(BootCrc8(frame.data(), static_cast<uint16_t>(frame.size())));
  return frame;
}

std::vector<uint8_t> BuildLongFrame(const std::vector<uint8_t>& data, uint8_t header) {
  // Low byte first: 300 bytes of data give 0x2C, 0x01.
  std::vector<uint8_t> frame{header, static_cast<uint8_t>(data.size()), static_cast<uint8_t>(data.size() >> 8)};
  frame.insert(frame.end(), data.begin(), data.end());
  const uint16_t crc = BootCrc16(frame.data(), static_cast<uint16_t>(frame.size()));
  frame.push_back(static_cast<uint8_t>(crc));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  return frame;
}

uint32_t U32At(const std::vector<uint8_t>& data, std::size_t at) {
  // The caller makes sure that four bytes are there. The last is cast before its shift to keep it
  // out of an int's sign bit.
  return data[at] | data[at + 1] << 8 | data[at + 2] << 16 | static_cast<uint32_t>(data[at + 3]) << 24;
}

void TBootFrameParser::Feed(const uint8_t* data, std::size_t n) {
  FBuffer.insert(FBuffer.end(), data, data + n);
}

std::optional<TBootFrame> TBootFrameParser::Next() {
  if (FBuffer.size() < 2) return std::nullopt;
  const bool isLong = FrameTypeOf(FBuffer[0]) == cLongFrameType;
  const std::size_t lengthBytes = isLong ? 2 : 1;
  if (FBuffer.size() < 1 + lengthBytes) return std::nullopt;
  const std::size_t n = isLong ? FBuffer[1] + 256u * FBuffer[2] : FBuffer[1];
  if (n > FMaxData) {
    FBuffer.clear();
    return std::nullopt;
  }
  const std::size_t crcBytes = isLong ? 2 : 1;
  // Three data bytes make 1 + 1 + 3 + 1 = 6 in a short frame, 1 + 2 + 3 + 2 = 8 in a long one.
  const std::size_t total = 1 + lengthBytes + n + crcBytes;
  if (FBuffer.size() < total) return std::nullopt;

  TBootFrame frame;
  frame.Header = FBuffer[0];
  frame.Data.assign(FBuffer.begin() + 1 + lengthBytes, FBuffer.begin() + 1 + lengthBytes + n);
  const auto covered = static_cast<uint16_t>(total - crcBytes);
  if (isLong) {
    frame.CrcGood = BootCrc16(FBuffer.data(), covered) == FBuffer[total - 2] + 256u * FBuffer[total - 1];
  } else {
    frame.CrcGood = BootCrc8(FBuffer.data(), covered) == FBuffer[total - 1];
  }
  FBuffer.erase(FBuffer.begin(), FBuffer.begin() + static_cast<std::ptrdiff_t>(total));
  return frame;
}
