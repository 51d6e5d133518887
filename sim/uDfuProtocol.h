#pragma once
// The small acknowledged protocol between the stand-in DFU tool and a module
// in DFU mode, in long bootloader frames: start (size, CRC-32), data (offset,
// bytes), finish; each answered by a long frame [status, request].
#include <cstddef>
#include <cstdint>

constexpr uint8_t cDfuStart = 0x20;
constexpr uint8_t cDfuData = 0x21;
constexpr uint8_t cDfuFinish = 0x22;
constexpr uint8_t cDfuOk = 0;
constexpr uint8_t cDfuFailed = 1;
constexpr int cDfuBaud = 115200;
constexpr std::size_t cDfuChunk = 1024;

uint32_t DfuCrc32(const uint8_t* data, std::size_t n);
