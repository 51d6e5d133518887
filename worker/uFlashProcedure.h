#pragma once
// Kind 4: the logger hands its line to the radio module, the line goes to
// 57600 baud, the bootloader's power-on frame is reported and answered, and
// the entry is written: begin, 1024-byte blocks, end, each one answered.
#include <cstddef>
#include <cstdint>

#include "firmware/uFirmware.h"
#include "worker/uBootFrameLink.h"
#include "worker/uWriteRun.h"

// The whole procedure for the chosen entry.
void UpdateViaBootloader(TWriteRun& run, const TFirmware& firmware);

// The procedure on a frame link that has just been opened.
class TFlashProcedure {
public:
  TFlashProcedure(TWriteRun& run, TBootFrameLink& link);

  // The power-on frame, then begin, the blocks and end.
  void Flash(const TFirmware& firmware);

  void ReadPorBanner();
  void FlashBegin(uint32_t imageSize, uint32_t storedSize);
  void FlashWrite(uint32_t offset, uint32_t length, const uint8_t* block);
  void FlashEnd();
  // Waits for the answer to a request, skipping other frames; raises unless
  // the module accepted.
  void FlashAnswer();

private:
  // Where a request's data goes; the request of that length sent, and its answer taken.
  uint8_t* RequestData();
  void SendRequest(std::size_t length);

  TWriteRun& FRun;
  TBootFrameLink& FLink;
};
