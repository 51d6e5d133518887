#pragma once
// A module of bootloader kind 4: its bootloader sends a power-on frame at
// 57600 baud, takes the echo, then begin, the blocks of a zlib stream and
// end, and checks the inflated image before it restarts.
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim/uSimModule.h"

class TSimBootloaderModule final : public TSimModule {
public:
  using TSimModule::TSimModule;
  ~TSimBootloaderModule() override;

  void LineSettings(int baud, uint64_t now) override;

private:
  enum class TState { Idle, WaitBaud, WaitEcho, WaitBegin, Writing, Ended };

  void Start(int baud, uint64_t now) override;
  bool Listening() const override;
  void OnFrame(const TBootFrame& frame, uint64_t now) override;
  void Stop() override { FState = TState::Idle; }

  void SendPowerOn(uint64_t now);
  void Answer(uint8_t status, uint8_t request, const TFlashPoint& at, uint64_t now);
  bool InflateBlock(const std::vector<uint8_t>& block);
  void FinishImage(uint64_t now);
  void ResetInflater();
  std::string Describe(const TFlashPoint& at) const;

  TState FState = TState::Idle;
  bool FChatterTold = false;  // short frames before answers: said once a start, not at every answer

  // The image as it arrives.
  uint32_t FImageSize = 0;
  uint32_t FStoredSize = 0;
  uint32_t FNextOffset = 0;
  int FBlocks = 0;
  bool FInflating = false;
  bool FStreamBroken = false;
  bool FStreamEnded = false;
  z_stream FInflater{};
  std::vector<uint8_t> FImage;
};
