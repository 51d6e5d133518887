#pragma once
// The logger's radio module once the logger has handed it the line, as the
// logger sees it whatever its bootloader kind: it takes frames on the line,
// restarts after a write, and reports its class and version. What it does
// with each frame is its kind's (one class each, sim/uSimModuleKinds.cpp).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "sim/uBootFrames.h"
#include "sim/uSimConfig.h"
#include "sim/uSimWire.h"

class TSimModule {
public:
  using TLog = std::function<void(const std::string&)>;

  // The module's faults in config count down as they strike.
  TSimModule(TSimConfig& config, TSimWire& wire, TLog log);
  virtual ~TSimModule() = default;
  TSimModule(const TSimModule&) = delete;
  TSimModule& operator=(const TSimModule&) = delete;

  // The logger has handed the line over (its command 2).
  void Attach(int baud, uint64_t now);
  // The other side has set the line to this rate.
  virtual void LineSettings(int baud, uint64_t now) = 0;
  void Receive(const uint8_t* data, std::size_t n, uint64_t now);

  // When the module will have restarted and give the line back, if it will.
  std::optional<uint64_t> RestartAt() const { return FRestartAt; }
  // Completes the restart: the new firmware, if it was good, now runs.
  void Restart();

  bool LineCut() const { return FLineCut; }
  uint16_t Version() const { return FVersion; }
  uint16_t Class() const { return FClass; }

protected:
  // A module answers a request this long after it came.
  static constexpr uint64_t cAnswerDelayMs = 2;

  // The kind's conversation from its start, on a line just handed over.
  virtual void Start(int baud, uint64_t now) = 0;
  // Whether the conversation takes bytes now; others are lost.
  virtual bool Listening() const = 0;
  virtual void OnFrame(const TBootFrame& frame, uint64_t now) = 0;
  // Back to no conversation, as after a restart.
  virtual void Stop() = 0;

  // The write is over: the module restarts, then runs newVersion if it took
  // the firmware.
  void RestartAfterWrite(std::optional<uint16_t> newVersion, uint64_t now);
  // The line vanishes, as when a USB cable is pulled.
  void CutLine() { FLineCut = true; }

  TSimConfig& FConfig;
  TSimWire& FWire;
  TLog FLog;

private:
  TBootFrameParser FParser;
  bool FLineCut = false;
  uint16_t FClass;
  uint16_t FVersion;
  std::optional<uint16_t> FNewVersion;
  std::optional<uint64_t> FRestartAt;
};
