#pragma once
// The run around a write procedure, as a test sees it: it keeps the step,
// the module's state, the progress and the report's text lines (0) and info
// text lines (1), and reopens the port to the line given.
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/uClock.h"
#include "platform/uSerialPort.h"
#include "worker/uWriteRun.h"

class TRecordingRun final : public TWriteRun {
public:
  TRecordingRun(std::shared_ptr<TClock> clock, TSerialLine& line) : FClock(std::move(clock)), FLine(line) {}

  void Step(TRunStepKind kind, uint32_t block = 0, uint32_t blocks = 0) override { LastStep = {kind, block, blocks}; }
  void ModuleIs(TModuleState state) override { Module = state; }
  void ReportProgress(int64_t done, int64_t total) override { Progress.emplace_back(done, total); }
  void PostToolText(const std::string& text) override { Texts.emplace_back(0, text); }
  void PostToolInfoText(const std::string& text) override { Texts.emplace_back(1, text); }
  void Pause(uint32_t ms) override { FClock->Sleep(ms); }
  bool Cancelled() const override { return false; }
  void HandOverLineToModule() override { Module = TModuleState::BootloaderStarted; }
  TSerialLine& ReopenPort(int) override { return FLine; }
  void ClosePort() override {}
  std::string PortForProgram() override { return FName; }
  TClock& Clock() const override { return *FClock; }
  const TResources* Resources() const override { return nullptr; }
  // A write procedure that starts a tool is not one this run plays.
  const TConsoleRunner& ToolRunner() const override { throw std::logic_error("no tool runs in a recording run"); }

  TRunStep LastStep{TRunStepKind::Port};
  TModuleState Module = TModuleState::Untouched;
  std::vector<std::pair<int64_t, int64_t>> Progress;
  std::vector<std::pair<int, std::string>> Texts;

private:
  std::shared_ptr<TClock> FClock;
  TSerialLine& FLine;
  std::string FName = "play";
};
