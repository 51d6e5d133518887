/*
 * Reads the power-on frame into its fields and lays out the begin, write and end requests, each
 * opened by its own command byte. The returned request length is what the caller passes on as the
 * frame's data length.
 */
#include "worker/uBootloaderFrames.h"

#include <algorithm>

namespace {

constexpr uint8_t cBeginRequest = 0x0C;
constexpr uint8_t cWriteRequest = 0x0E;
constexpr uint8_t cEndRequest = 0x0D;

void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint16_t U16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | at[1] << 8); }

}  // namespace

TPowerOnFrame ReadPowerOnFrame(const uint8_t* frame, int32_t length) {
  TPowerOnFrame f{};
  f.Ready = (frame[2] & 1) != 0;
  f.HasInfo = length >= TPowerOnFrame::cInfoLength;
  // A shorter frame leaves the identity zero and the name empty, with only Ready read.
  if (!f.HasInfo) return f;
  f.Class = U16(frame + 4);
  f.Platform = U16(frame + 6);
  f.Print = U16(frame + 8);
  f.Version = frame[10];
  f.Bootloader = frame[11];
  // The name runs from byte 12 up to the frame's CRC byte.
  if (length > 13) f.Name.assign(reinterpret_cast<const char*>(frame + 12), static_cast<std::size_t>(length - 13));
  return f;
}

std::size_t PutBeginRequest(uint8_t* data, uint32_t imageSize, uint32_t storedSize) {
  data[0] = cBeginRequest;
  PutU32(data + 1, imageSize);
  PutU32(data + 5, storedSize);
  return 9;
}

// A block may hold at most 1495 bytes: with the 5 in front it fills the 1500 that SendFrame sends
// uncut.
std::size_t PutWriteRequest(uint8_t* data, uint32_t offset, const uint8_t* block, uint32_t length) {
  data[0] = cWriteRequest;
  PutU32(data + 1, offset);
  std::copy(block, block + length, data + cWriteRequestHead);
  return cWriteRequestHead + length;
}

std::size_t PutEndRequest(uint8_t* data) {
  data[0] = cEndRequest;
  return 1;
}
