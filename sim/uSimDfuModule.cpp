/*
 * Takes a firmware package from the DFU tool in start, data and finish requests. The package is
 * gathered whole in FPackage and checked at finish, after which the module restarts whether it was
 * good or not.
 */
#include "sim/uSimDfuModule.h"

#include "sim/uDfuProtocol.h"

void TSimDfuModule::Start(int, uint64_t) {
  FState = TState::WaitStart;
  FLog("module: DFU mode, waiting for the DFU tool");
}

void TSimDfuModule::OnFrame(const TBootFrame& frame, uint64_t now) {
  if (FrameTypeOf(frame.Header) != cLongFrameType || frame.Data.empty()) return;
  if (FConfig.DfuSilent.Strike()) {
    FLog("module: fault: DFU mode does not answer");
    return;
  }
  const uint8_t request = frame.Data[0];
  const uint64_t due = now + cAnswerDelayMs;
  auto answer = [&](uint8_t status) { FWire.Send(due, BuildLongFrame({status, request})); };
  // Taken in any state, so the tool can begin again; what was gathered before is dropped.
  if (request == cDfuStart && frame.Data.size() == 9) {
    FPackageSize = U32At(frame.Data, 1);
    FPackageCrc = U32At(frame.Data, 5);
    FPackage.clear();
    FState = TState::Package;
    FLog("module: DFU start, package " + std::to_string(FPackageSize) + " bytes");
    answer(cDfuOk);
  } else if (request == cDfuData && frame.Data.size() >= 5 && FState == TState::Package &&
             U32At(frame.Data, 1) == FPackage.size()) {
    // Data must continue where the package ends; a repeated or skipped offset falls to the last
    // branch and changes nothing.
    FPackage.insert(FPackage.end(), frame.Data.begin() + 5, frame.Data.end());
    // Bytes past the announced size are kept, so the size check at finish fails too.
    answer(FPackage.size() <= FPackageSize ? cDfuOk : cDfuFailed);
  } else if (request == cDfuFinish && FState == TState::Package) {
    const bool whole = FPackage.size() == FPackageSize && DfuCrc32(FPackage.data(), FPackage.size()) == FPackageCrc;
    // The first reason that applies wins, so a damaged package uses up no strike of either fault.
    const char* refused = !whole                              ? "incomplete or damaged"
                          : FConfig.DfuBadPackage.Strike() ? "fault: the module refuses every package"
                          : FConfig.KeepOld.Strike()       ? "fault: the module keeps its old firmware"
                                                           : nullptr;
    const bool good = refused == nullptr;
    FLog(good ? std::string("module: DFU package verified, restarting")
              : "module: DFU package refused (" + std::string(refused) + "), restarting");
    answer(good ? cDfuOk : cDfuFailed);
    FState = TState::Ended;
    RestartAfterWrite(good ? std::optional<uint16_t>(FConfig.DfuVersion) : std::nullopt, now);
  } else {
    answer(cDfuFailed);
  }
}
