/*
 * Writes one stored firmware entry to the module through a bootloader frame link, one request at a
 * time. UpdateViaBootloader gets the line ready and builds the link, and Flash then runs the
 * exchange in its fixed order. A request is built in place in the link's outgoing buffer, sent by
 * SendRequest and answered before the next one is built. A refusal therefore leaves as an EZot
 * from the very request that met it, and the step set just before tells where that was.
 */
#include "worker/uFlashProcedure.h"

#include <cstdio>
#include <string>

#include "worker/uBootloaderFrames.h"
#include "worker/uExceptions1V0.h"

namespace {

constexpr int cBootloaderBaud = 57600;
constexpr uint32_t cBlockSize = 1024;

}  // namespace

void UpdateViaBootloader(TWriteRun& run, const TFirmware& firmware) {
  run.Step(TRunStepKind::HandOver);
  run.HandOverLineToModule();
  // The link works on the port that ReopenPort returns, so the hand-over has to be done by now.
  // The lambda keeps a reference to run, which outlives the link.
  TBootFrameLink link(run.ReopenPort(cBootloaderBaud), run.Clock(), [&run] { return run.Cancelled(); });
  TFlashProcedure(run, link).Flash(firmware);
}

TFlashProcedure::TFlashProcedure(TWriteRun& run, TBootFrameLink& link) : FRun(run), FLink(link) {}

void TFlashProcedure::Flash(const TFirmware& firmware) {
  FRun.Step(TRunStepKind::PowerOnFrame);
  ReadPorBanner();
  FRun.Step(TRunStepKind::Begin);
  FlashBegin(firmware.ImageSize, firmware.StoredSize);
  uint32_t offset = 0;
  uint32_t remaining = firmware.StoredSize;
  const uint8_t* block = firmware.StoredData;
  // Rounded up so that a short last block counts: 2500 bytes give (2500 + 1023) / 1024 = 3 blocks,
  // of 1024, 1024 and 452 bytes. Size 0 counts as 1 because the do loop sends one write of length
  // 0 even then.
  const uint32_t blocks = firmware.StoredSize == 0 ? 1 : (firmware.StoredSize + cBlockSize - 1) / cBlockSize;
  // Stated before the first block goes out, so that a failure during that block already finds the
  // module marked as incomplete.
  FRun.ModuleIs(TModuleState::BeingWritten);
  do {
    const uint32_t length = remaining >= cBlockSize ? cBlockSize : remaining;
    FRun.Step(TRunStepKind::Block, offset / cBlockSize + 1, blocks);
    FlashWrite(offset, length, block);
    offset += length;
    block += length;
    remaining -= length;
    // Reached only once FlashWrite has returned, so the bytes reported are bytes the module
    // accepted.
    FRun.ReportProgress(offset, firmware.StoredSize);
  } while (remaining != 0);
  FRun.Step(TRunStepKind::End);
  FlashEnd();
  FRun.ModuleIs(TModuleState::Written);
}

void TFlashProcedure::ReadPorBanner() {
  FLink.StartRxTimeout();
  FLink.ReceiveFrame();
  const uint8_t* frame = FLink.Received();
  const int32_t length = FLink.ReceivedLength();
  // Unlike FlashAnswer, which skips frames of other types, this takes one frame only, and a wrong
  // type ends the run.
  if (!FLink.IsPowerOnFrame())
    throw EZot(cEX_KE_POR, "a frame of type " + std::to_string(TBootFrameLink::FrameType(frame[0])) +
                               " came; type " + std::to_string(TBootFrameLink::cPowerOnFrameType) + " expected");
  if (length < TPowerOnFrame::cMinLength)
    throw EZot(cEX_KE_POR, std::to_string(length) + " bytes; at least " +
                               std::to_string(TPowerOnFrame::cMinLength) + " expected");
  const TPowerOnFrame banner = ReadPowerOnFrame(frame, length);
  if (!banner.Ready) throw EZot(cEX_KE_POR, "its ready flag is clear");

  std::string hex = "POR" + std::to_string(length) + ": ";
  for (int32_t i = 0; i < length; ++i) {
    // Two hex digits, a blank and the closing zero: byte 10 becomes "0A ".
    char digits[4];
    std::snprintf(digits, sizeof digits, "%.2X ", frame[i]);
    hex += digits;
  }
  FRun.PostToolText(hex);

  if (banner.HasInfo) {
    FRun.PostToolInfoText("CL" + std::to_string(banner.Class) + " PF" + std::to_string(banner.Platform) + " PR" +
                          std::to_string(banner.Print) + " V" + std::to_string(banner.Version) + " B" +
                          std::to_string(banner.Bootloader) + " [" + banner.Name + "]");
  }
  // The frame's own header, with no data, says that it was seen.
  FLink.SendFrame(frame[0], 0);
}

void TFlashProcedure::FlashBegin(uint32_t imageSize, uint32_t storedSize) {
  SendRequest(PutBeginRequest(RequestData(), imageSize, storedSize));
}

void TFlashProcedure::FlashWrite(uint32_t offset, uint32_t length, const uint8_t* block) {
  static_assert(cLongFrameDataOffset + cWriteRequestHead + cBlockSize + 2 <= TBootFrameLink::cBufferSize,
                "a write frame fits the buffer");
  SendRequest(PutWriteRequest(RequestData(), offset, block, length));
}

void TFlashProcedure::FlashEnd() { SendRequest(PutEndRequest(RequestData())); }

// Leaves the first cLongFrameDataOffset bytes of the outgoing buffer alone; the Put functions
// write behind them and return the length that SendRequest needs.
uint8_t* TFlashProcedure::RequestData() { return FLink.Outgoing() + cLongFrameDataOffset; }

void TFlashProcedure::SendRequest(std::size_t length) {
  FLink.SendTypedFrame(TBootFrameLink::cLongFrameType, static_cast<uint16_t>(length));
  FlashAnswer();
}

void TFlashProcedure::FlashAnswer() {
  FLink.StartRxTimeout();
  for (FLink.ReceiveFrame(); !FLink.IsLongFrame(); FLink.ReceiveFrame()) {
    // Frames skipped while waiting do not extend the wait.
    FLink.CheckRxTimeout();
  }
  const uint8_t status = AnswerStatus(FLink.Received());
  // The answer error has an exception code of its own; any other status but the accepted one
  // counts as a rejection.
  if (status == cAnswerError) throw EZot(cEX_KE_ANSWER, "status 11 (answer error)");
  if (status != cAnswerAccepted)
    throw EZot(cEX_KE_REJECT,
               "status " + std::to_string(status) + "; " + std::to_string(cAnswerAccepted) + " expected");
}
