/*
 * Holds the front ends' atomic settings and puts two of them back.
 */
#include "frontend/uFrontEndGlobals.h"

std::atomic<bool> ClearsMeasurements{false};
std::atomic<int> FileMode{0};
std::atomic<bool> InfoOnlySupported{false};

void ResetFrontEndGlobals() {
  ClearsMeasurements = false;
  FileMode = 0;
}
