// Kind 4: hand the line to the radio module, switch to 57600 baud, report the
// bootloader's power-on frame, then begin, write in 1024-byte blocks, end.
#include <cstdio>
#include <string>

#include "worker/uExceptions1V0.h"
#include "worker/uKECommThread.h"

namespace {

constexpr int cBootloaderBaud = 57600;
constexpr uint8_t cBeginRequest = 0x0C;
constexpr uint8_t cWriteRequest = 0x0E;
constexpr uint8_t cEndRequest = 0x0D;
constexpr uint8_t cAccepted = 10;
constexpr uint8_t cAnswerError = 11;
constexpr uint32_t cBlockSize = 1024;
constexpr int32_t cPowerOnMinLength = 10;
constexpr int32_t cPowerOnInfoLength = 12;
constexpr int cDataOffset = 3;  // of a long frame

void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

void TKECommThread::UpdateViaBootloader(int32_t index) {
  TFirmware firmware;
  if (!FSeams.Catalogue->GetFirmware(index, firmware)) throw EZot(cEX_NO_UPDATE);
  HandOverLineToModule();
  ReopenPort(cBootloaderBaud);
  FRxPos = 0;
  ReadPorBanner();
  FlashBegin(firmware.ImageSize, firmware.StoredSize);
  uint32_t offset = 0;
  uint32_t remaining = firmware.StoredSize;
  const uint8_t* block = firmware.StoredData;
  do {
    const uint32_t length = remaining >= cBlockSize ? cBlockSize : remaining;
    FlashWrite(offset, length, block);
    offset += length;
    block += length;
    remaining -= length;
    ReportProgress(offset, firmware.StoredSize);
  } while (remaining != 0);
  FlashEnd();
}

void TKECommThread::ReadPorBanner() {
  StartRxTimeout();
  ReceiveFrame();
  if (!IsPowerOnFrame() || FRxLength < cPowerOnMinLength || (FRxBuffer[2] & 1) == 0)
    throw EZot(cEX_KE_POR);

  std::string hex = "POR" + std::to_string(FRxLength) + ": ";
  for (int32_t i = 0; i < FRxLength; ++i) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%.2X ", FRxBuffer[i]);
    hex += digits;
  }
  PostToolText(hex);

  if (FRxLength >= cPowerOnInfoLength) {
    auto word = [this](int at) { return std::to_string(FRxBuffer[at] + 256u * FRxBuffer[at + 1]); };
    std::string bracket;
    for (int32_t i = 12; i < FRxLength - 1; ++i) bracket += static_cast<char>(FRxBuffer[i]);
    PostToolInfoText("CL" + word(4) + " PF" + word(6) + " PR" + word(8) + " V" +
                     std::to_string(FRxBuffer[10]) + " B" + std::to_string(FRxBuffer[11]) + " [" +
                     bracket + "]");
  }
  SendFrame(FRxBuffer[0], 0);
}

void TKECommThread::FlashBegin(uint32_t imageSize, uint32_t storedSize) {
  FTxBuffer[cDataOffset] = cBeginRequest;
  PutU32(&FTxBuffer[cDataOffset + 1], imageSize);
  PutU32(&FTxBuffer[cDataOffset + 5], storedSize);
  SendTypedFrame(cLongFrameType, 9);
  FlashAnswer();
}

void TKECommThread::FlashWrite(uint32_t offset, uint32_t length, const uint8_t* block) {
  static_assert(cDataOffset + 5 + cBlockSize + 2 <= cBufferSize, "a write frame fits the buffer");
  FTxBuffer[cDataOffset] = cWriteRequest;
  PutU32(&FTxBuffer[cDataOffset + 1], offset);
  std::copy(block, block + length, FTxBuffer.begin() + cDataOffset + 5);
  SendTypedFrame(cLongFrameType, static_cast<uint16_t>(length + 5));
  FlashAnswer();
}

void TKECommThread::FlashEnd() {
  FTxBuffer[cDataOffset] = cEndRequest;
  SendTypedFrame(cLongFrameType, 1);
  FlashAnswer();
}

void TKECommThread::FlashAnswer() {
  StartRxTimeout();
  for (ReceiveFrame(); !IsLongFrame(); ReceiveFrame()) {
    // Frames skipped while waiting do not extend the wait.
    CheckRxTimeout();
  }
  const uint8_t status = FRxBuffer[cDataOffset];
  if (status == cAnswerError) throw EZot(cEX_KE_ANSWER);
  if (status != cAccepted) throw EZot(cEX_KE_REJECT);
}
