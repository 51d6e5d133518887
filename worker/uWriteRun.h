#pragma once
// What a write procedure may ask of the run that it is part of. The worker
// is the run: it holds the line, the events and what the final event says.
#include <cstdint>
#include <string>

#include "firmware/uFirmware.h"
#include "worker/uModuleState.h"
#include "worker/uRunStep.h"

struct TWorkerSeams;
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

  // The logger gives its line to the radio module.
  virtual void HandOverLineToModule() = 0;
  // The run's port opened again at another baud rate; raises when it cannot.
  virtual TSerialLine& ReopenPort(int baud) = 0;
  virtual void ClosePort() = 0;
  // Raises unless the port's name still leads to the device claimed.
  virtual void CheckNamedDevice() = 0;
  virtual const std::string& PortName() const = 0;

  virtual const TWorkerSeams& Seams() const = 0;

  // The catalogue's entry at index; raises cEX_NO_UPDATE when there is none.
  TFirmware Firmware(int32_t index) const;

protected:
  ~TWriteRun() = default;
};
