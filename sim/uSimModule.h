#pragma once
// The logger's radio module once the logger has handed it the line: its
// bootloader (kind 4) or its DFU mode (kind 5).
#include <zlib.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "sim/uBootFrames.h"
#include "sim/uSimConfig.h"
#include "sim/uSimWire.h"

class TSimModule {
public:
  using TLog = std::function<void(const std::string&)>;

  // The module's faults in config count down as they strike.
  TSimModule(TSimConfig& config, TSimWire& wire, TLog log);
  ~TSimModule();
  TSimModule(const TSimModule&) = delete;
  TSimModule& operator=(const TSimModule&) = delete;

  // The logger has handed the line over (its command 2).
  void Attach(int baud, uint64_t now);
  void LineSettings(int baud, uint64_t now);
  void Receive(const uint8_t* data, std::size_t n, uint64_t now);

  // When the module will have restarted and give the line back, if it will.
  std::optional<uint64_t> RestartAt() const { return FRestartAt; }
  // Completes the restart: the new firmware, if it was good, now runs.
  void Restart();

  bool LineCut() const { return FLineCut; }
  uint16_t Version() const { return FVersion; }
  uint16_t Class() const { return FClass; }

private:
  enum class TState { Idle, WaitBaud, WaitEcho, WaitBegin, Writing, Ended, Dfu, DfuData };

  void SendPowerOn(uint64_t now);
  void OnBootFrame(const TBootFrame& frame, uint64_t now);
  void OnDfuFrame(const TBootFrame& frame, uint64_t now);
  void Answer(uint8_t status, uint8_t request, const TFlashPoint& at, uint64_t now);
  bool InflateBlock(const std::vector<uint8_t>& block);
  void FinishImage(uint64_t now);
  void ResetInflater();
  std::string Describe(const TFlashPoint& at) const;

  TSimConfig& FConfig;
  TSimWire& FWire;
  TLog FLog;
  TBootFrameParser FParser;
  TState FState = TState::Idle;
  bool FLineCut = false;
  uint16_t FClass;
  uint16_t FVersion;
  std::optional<uint16_t> FNewVersion;
  std::optional<uint64_t> FRestartAt;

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

  // The DFU package as it arrives.
  uint32_t FPackageSize = 0;
  uint32_t FPackageCrc = 0;
  std::vector<uint8_t> FPackage;
};
