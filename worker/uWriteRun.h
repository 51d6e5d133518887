#pragma once
// What a write procedure may ask of the run that it is part of. The worker
// is the run: it holds the line, the events and what the final event says.
#include <cstdint>
#include <string>

#include "platform/uClock.h"
#include "platform/uConsoleRunner.h"
#include "worker/uModuleState.h"
#include "worker/uResources.h"
#include "worker/uRunStep.h"

class TSerialLine;

class TWriteRun {
public:
  // Where the run is, and what became of the module, for its final event.
  virtual void Step(TRunStepKind kind, uint32_t block = 0, uint32_t blocks = 0) = 0;
  virtual void ModuleIs(TModuleState state) = 0;

  virtual void ReportProgress(int64_t done, int64_t total) = 0;
  // The text and info text lines of the window's report.
  virtual void PostToolText(const std::string& text) = 0;
  virtual void PostToolInfoText(const std::string& text) = 0;
  virtual void Pause(uint32_t ms) = 0;
  // Whether the person asked the run to stop; a procedure's waits end on it.
  virtual bool Cancelled() const = 0;

  // The logger gives its line to the radio module.
  virtual void HandOverLineToModule() = 0;
  // The run's port opened again at another baud rate; raises when it cannot.
  virtual TSerialLine& ReopenPort(int baud) = 0;
  virtual void ClosePort() = 0;
  // The claimed device by the name that a program the run starts (the DFU
  // tool) opens; raises when the port's name no longer leads to it.
  virtual std::string PortForProgram() = 0;

  // All a procedure reaches outside the run.
  virtual TClock& Clock() const = 0;
  // The program's resources (the DFU tool); null when it has none.
  virtual const TResources* Resources() const = 0;
  virtual const TConsoleRunner& ToolRunner() const = 0;

protected:
  ~TWriteRun() = default;
};
