// Kind 4: hand the line to the radio module, switch to 57600 baud, report the
// bootloader's power-on frame, then begin, write in 1024-byte blocks, end.
#include <cstdio>
#include <string>

#include "worker/uBootloaderFrames.h"
#include "worker/uExceptions1V0.h"
#include "worker/uKECommThread.h"

namespace {

constexpr int cBootloaderBaud = 57600;
constexpr uint32_t cBlockSize = 1024;

}  // namespace

void TKECommThread::UpdateViaBootloader(int32_t index) {
  TFirmware firmware;
  if (!FSeams.Catalogue->GetFirmware(index, firmware)) throw EZot(cEX_NO_UPDATE, "entry " + std::to_string(index) + " is gone");
  Step(TRunStepKind::HandOver);
  HandOverLineToModule();
  ReopenPort(cBootloaderBaud);
  FRxPos = 0;
  Step(TRunStepKind::PowerOnFrame);
  ReadPorBanner();
  Step(TRunStepKind::Begin);
  FlashBegin(firmware.ImageSize, firmware.StoredSize);
  uint32_t offset = 0;
  uint32_t remaining = firmware.StoredSize;
  const uint8_t* block = firmware.StoredData;
  const uint32_t blocks = firmware.StoredSize == 0 ? 1 : (firmware.StoredSize + cBlockSize - 1) / cBlockSize;
  ModuleIs(TModuleState::BeingWritten);
  do {
    const uint32_t length = remaining >= cBlockSize ? cBlockSize : remaining;
    Step(TRunStepKind::Block, offset / cBlockSize + 1, blocks);
    FlashWrite(offset, length, block);
    offset += length;
    block += length;
    remaining -= length;
    ReportProgress(offset, firmware.StoredSize);
  } while (remaining != 0);
  Step(TRunStepKind::End);
  FlashEnd();
}

void TKECommThread::ReadPorBanner() {
  StartRxTimeout();
  ReceiveFrame();
  if (!IsPowerOnFrame())
    throw EZot(cEX_KE_POR, "a frame of type " + std::to_string(FrameType(FRxBuffer[0])) + " came; type " +
                               std::to_string(cPowerOnFrameType) + " expected");
  if (FRxLength < TPowerOnFrame::cMinLength)
    throw EZot(cEX_KE_POR, std::to_string(FRxLength) + " bytes; at least " +
                               std::to_string(TPowerOnFrame::cMinLength) + " expected");
  const TPowerOnFrame banner = ReadPowerOnFrame(FRxBuffer.data(), FRxLength);
  if (!banner.Ready) throw EZot(cEX_KE_POR, "its ready flag is clear");

  std::string hex = "POR" + std::to_string(FRxLength) + ": ";
  for (int32_t i = 0; i < FRxLength; ++i) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%.2X ", FRxBuffer[i]);
    hex += digits;
  }
  PostToolText(hex);

  if (banner.HasInfo) {
    PostToolInfoText("CL" + std::to_string(banner.Class) + " PF" + std::to_string(banner.Platform) + " PR" +
                     std::to_string(banner.Print) + " V" + std::to_string(banner.Version) + " B" +
                     std::to_string(banner.Bootloader) + " [" + banner.Name + "]");
  }
  // The frame's own header, with no data, says that it was seen.
  SendFrame(FRxBuffer[0], 0);
}

void TKECommThread::FlashBegin(uint32_t imageSize, uint32_t storedSize) {
  SendRequest(PutBeginRequest(RequestData(), imageSize, storedSize));
}

void TKECommThread::FlashWrite(uint32_t offset, uint32_t length, const uint8_t* block) {
  static_assert(cLongFrameDataOffset + cWriteRequestHead + cBlockSize + 2 <= cBufferSize,
                "a write frame fits the buffer");
  SendRequest(PutWriteRequest(RequestData(), offset, block, length));
}

void TKECommThread::FlashEnd() { SendRequest(PutEndRequest(RequestData())); }

uint8_t* TKECommThread::RequestData() { return FTxBuffer.data() + cLongFrameDataOffset; }

void TKECommThread::SendRequest(std::size_t length) {
  SendTypedFrame(cLongFrameType, static_cast<uint16_t>(length));
  FlashAnswer();
}

void TKECommThread::FlashAnswer() {
  StartRxTimeout();
  for (ReceiveFrame(); !IsLongFrame(); ReceiveFrame()) {
    // Frames skipped while waiting do not extend the wait.
    CheckRxTimeout();
  }
  const uint8_t status = AnswerStatus(FRxBuffer.data());
  if (status == cAnswerError) throw EZot(cEX_KE_ANSWER, "status 11 (answer error)");
  if (status != cAnswerAccepted)
    throw EZot(cEX_KE_REJECT,
               "status " + std::to_string(status) + "; " + std::to_string(cAnswerAccepted) + " expected");
}
