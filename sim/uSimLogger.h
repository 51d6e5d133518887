#pragma once
// The simulated logger: answers 8-byte command frames at 9600 baud, and after
// its command 2 passes the line through to its radio module. Time is given by
// the caller in milliseconds, so the same model runs on a virtual clock in
// tests and on the real one behind a pseudo-terminal.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/uSimConfig.h"
#include "sim/uSimModule.h"
#include "sim/uSimWire.h"

class TSimLogger {
public:
  using TLog = std::function<void(const std::string&)>;

  // Its module is of config's ModuleKind, a row of SimModuleKinds().
  explicit TSimLogger(TSimConfig config, TLog log = nullptr);
  // The module keeps references to the logger's config and wire.
  TSimLogger(const TSimLogger&) = delete;
  TSimLogger& operator=(const TSimLogger&) = delete;

  // The other side has configured the line at this rate.
  void LineSettings(int baud, uint64_t now);
  // Bytes from the other side.
  void Receive(const uint8_t* data, std::size_t n, uint64_t now);
  // Bytes that have arrived at the other side by now.
  std::vector<uint8_t> TakeOutput(uint64_t now);
  // The other side threw its input away: what had arrived is gone.
  void Purge(uint64_t now);
  // The next moment at which output is due or the device changes state.
  std::optional<uint64_t> NextEventAt() const;
  // The line has vanished (a pulled cable); the transport ends it.
  bool LineCut() const { return FModule->LineCut(); }

  uint16_t ModuleVersion() const { return FModule->Version(); }

private:
  void RunTimers(uint64_t now);
  void OnCommandFrame(const uint8_t* frame, uint64_t now);
  void Reply(std::vector<uint8_t> reply, uint64_t now);

  TSimConfig FConfig;  // its faults count down as they strike
  TLog FLog;
  TSimWire FWire;
  std::unique_ptr<TSimModule> FModule;
  bool FPassThrough = false;
  int FBaud = 0;
  std::vector<uint8_t> FPartial;
  uint64_t FLastByteAt = 0;
  uint64_t FPassThroughActiveAt = 0;  // last byte through the module's line
};
