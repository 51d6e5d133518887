#pragma once
// Program-wide state that only the front ends use; the worker never reads it.
#include <atomic>

extern std::atomic<bool> ClearsMeasurements;
extern std::atomic<int> FileMode;  // 0, 1 or 2
// Set at start-up once the worker kind that can read information only is chosen.
extern std::atomic<bool> InfoOnlySupported;

// Back to the values at program start; InfoOnlySupported keeps what
// start-up set.
void ResetFrontEndGlobals();
