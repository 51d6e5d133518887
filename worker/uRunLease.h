#pragma once
// The one device of a run, from the first open of its first worker to the
// run's end: every later open, and every start-over after the logger went
// silent, reaches that device or none. The front end's session keeps it
// from one worker to the next and lets it go when the run ends.
#include <memory>

#include "platform/uSerialPort.h"
#include "worker/uModuleState.h"

struct TRunLease {
  // Empty until the run first opens its port.
  std::unique_ptr<TPortClaim> Claim;
  // What became of the leased module so far: a start-over begins from it,
  // so that its end never forgets what an earlier attempt wrote.
  TModuleState Module = TModuleState::Untouched;
};
