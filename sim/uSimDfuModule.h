#pragma once
// A module of bootloader kind 5: in DFU mode it takes a package from the DFU
// tool (start, data, finish; sim/uDfuProtocol.h) and checks its CRC-32
// before it restarts.
#include <cstdint>
#include <vector>

#include "sim/uSimModule.h"

class TSimDfuModule final : public TSimModule {
public:
  using TSimModule::TSimModule;

  // DFU mode takes the line at whatever rate the DFU tool sets.
  void LineSettings(int, uint64_t) override {}

private:
  enum class TState { Idle, WaitStart, Package, Ended };

  void Start(int baud, uint64_t now) override;
  bool Listening() const override { return FState == TState::WaitStart || FState == TState::Package; }
  void OnFrame(const TBootFrame& frame, uint64_t now) override;
  void Stop() override { FState = TState::Idle; }

  TState FState = TState::Idle;

  // The package as it arrives.
  uint32_t FPackageSize = 0;
  uint32_t FPackageCrc = 0;
  std::vector<uint8_t> FPackage;
};
