/*
 * Sets up the worker's global state for a run's firmware and for a repeated run.
 */
#include "frontend/uRunControl.h"

#include <exception>

#include "firmware/uFirmwareInfo.h"
#include "worker/uGlobals.h"

bool PrepareRunFirmware(const std::string& descriptionFile, std::string& problem) {
  // Stays -1 when the file cannot be read.
  SelectedFirmware = -1;
  if (descriptionFile.empty()) return true;
  try {
    ReadFileEntry(descriptionFile);
  } catch (const std::exception& e) {
    problem = e.what();
    return false;
  }
  SelectedFirmware = 0;
  return true;
}

void StartAgainAfterRepeatWait(TClock& clock, const std::function<void()>& start) {
  // Sampled before and after the sleep, since start() would otherwise wipe out a pending Cancel.
  bool cancel = CancelRequested;
  clock.Sleep(cRepeatWaitMs);
  cancel = cancel || CancelRequested;
  start();  // clears CancelRequested, as every start does
  CancelRequested = cancel;
}
