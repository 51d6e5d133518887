/*
 * Does what the bootloader kinds have in common: cuts received bytes into frames for the kind's
 * OnFrame, and carries out a restart in two steps, scheduled by RestartAfterWrite and completed by
 * Restart when the logger's timers call it.
 */
#include "sim/uSimModule.h"

namespace {

// The most data a frame may announce; one announcing more is noise.
constexpr std::size_t cMaxFrameData = 1500;

}  // namespace

TSimModule::TSimModule(TSimConfig& config, TSimWire& wire, TLog log)
    : FConfig(config), FWire(wire), FLog(std::move(log)), FParser(cMaxFrameData),
      FClass(config.ModuleClass), FVersion(config.ModuleVersion) {}

void TSimModule::Attach(int baud, uint64_t now) {
  // Bytes, restart time and version left from an earlier conversation must not reach the new one.
  FParser.Clear();
  FRestartAt.reset();
  FNewVersion.reset();
  Start(baud, now);
}

void TSimModule::Receive(const uint8_t* data, std::size_t n, uint64_t now) {
  if (!Listening()) return;
  FParser.Feed(data, n);
  while (auto frame = FParser.Next()) {
    if (!frame->CrcGood) {
      FLog("module: frame with a bad checksum ignored");
      continue;
    }
    OnFrame(*frame, now);
    if (FLineCut) return;
  }
}

void TSimModule::RestartAfterWrite(std::optional<uint16_t> newVersion, uint64_t now) {
  FNewVersion = newVersion;
  FRestartAt = now + FConfig.RestartMs;
}

void TSimModule::Restart() {
  // Without a new version, as when a quiet line is closed, class and version stay.
  if (FNewVersion) {
    FVersion = *FNewVersion;
    FClass = FConfig.FirmwareClass;
  }
  FNewVersion.reset();
  FRestartAt.reset();
  Stop();
  FParser.Clear();
  FLog("module: running firmware version " + std::to_string(FVersion >> 8) + "." +
       std::to_string(FVersion & 0xFF));
}
