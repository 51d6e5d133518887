#pragma once
// The module bootloader's frames by their fields: the power-on frame that
// the module sends when it starts, the three flash requests (the data of a
// long frame) and their answer. Multi-byte fields are little-endian.
#include <cstddef>
#include <cstdint>
#include <string>

// The power-on frame: header, length, flags, one byte, then (from 12 bytes
// on) class, platform, print, version, bootloader and a name up to the CRC.
struct TPowerOnFrame {
  static constexpr int32_t cMinLength = 10;
  static constexpr int32_t cInfoLength = 12;

  bool Ready;    // bit 0 of the flags
  bool HasInfo;  // long enough to hold identity and name
  uint16_t Class, Platform, Print;
  uint8_t Version, Bootloader;
  std::string Name;
};
TPowerOnFrame ReadPowerOnFrame(const uint8_t* frame, int32_t length);

// A long frame's data begins after its header and 16-bit length.
constexpr std::size_t cLongFrameDataOffset = 3;

// Each writes a request into data and returns its length.
std::size_t PutBeginRequest(uint8_t* data, uint32_t imageSize, uint32_t storedSize);
std::size_t PutWriteRequest(uint8_t* data, uint32_t offset, const uint8_t* block, uint32_t length);
std::size_t PutEndRequest(uint8_t* data);
// The bytes a write request adds to its block.
constexpr std::size_t cWriteRequestHead = 5;

// The answer's status: the first data byte of a long frame.
constexpr uint8_t cAnswerAccepted = 10;
constexpr uint8_t cAnswerError = 11;
inline uint8_t AnswerStatus(const uint8_t* frame) { return frame[cLongFrameDataOffset]; }
