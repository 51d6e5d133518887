#pragma once
// Every error code a run can end with, one row each: what the run's result
// line says, the cause in plain words and the next step. The result line,
// the failure advice, the CLI's exit-status help and the manual page are
// made from this table or checked against it.
#include <cstdint>
#include <string>
#include <vector>

struct TErrorCode {
  int32_t Code;
  const char* Name;        // the constant's name in the worker
  const char* ResultText;  // the run's last line; %s stands for the port
  // The cause, completed by where the run stopped (" at block 5 of 473: ...");
  // empty for a code that is no failure.
  const char* Cause;
  const char* NextStep;
  const char* NextStepOverNetwork;  // where a network serial server changes it; else null
};

const std::vector<TErrorCode>& ErrorCodes();

// The row of the code; null for a code outside the table.
const TErrorCode* FindErrorCode(int32_t code);

// The module bootloader's own codes: whether a run may be taken up again
// at once depends on how far the write got.
bool IsBootloaderError(int32_t code);
