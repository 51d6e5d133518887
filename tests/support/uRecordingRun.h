#pragma once
// The run around a write procedure, as a test sees it: it keeps the step,
// the module's state, the progress and the report's text lines (0) and info
// text lines (1), and reopens the port to the line given.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/uClock.h"
#include "platform/uSerialPort.h"
#include "worker/uWorkerSeams.h"
#include "worker/uWriteRun.h"

class TRecordingRun final : public TWriteRun {
public:
  TRecordingRun(std::shared_ptr<TClock> clock, TSerialLine& line) : FLine(line) { FSeams.Clock = clock; }

  void Step(TRunStepKind kind, uint32_t block = 0, uint32_t blocks = 0) override { LastStep = {kind, block, blocks}; }
  void ModuleIs(TModuleState state) override { Module = state; }
  void ReportProgress(int64_t done, int64_t total) override { Progress.emplace_back(done, total); }
  void PostToolText(const std::string& text) override { Texts.emplace_back(0, text); }
  void PostToolInfoText(const std::string& text) override { Texts.emplace_back(1, text); }
  void Pause(uint32_t ms) override { FSeams.Clock->Sleep(ms); }
  void HandOverLineToModule() override { Module = TModuleState::BootloaderStarted; }
  TSerialLine& ReopenPort(int) override { return FLine; }
  void ClosePort() override {}
  void CheckNamedDevice() override {}
  const std::string& PortName() const override { return FName; }
  const TWorkerSeams& Seams() const override { return FSeams; }

  TRunStep LastStep{TRunStepKind::Port};
  TModuleState Module = TModuleState::Untouched;
  std::vector<std::pair<int64_t, int64_t>> Progress;
  std::vector<std::pair<int, std::string>> Texts;

private:
  TSerialLine& FLine;
  TWorkerSeams FSeams;
  std::string FName = "play";
};
