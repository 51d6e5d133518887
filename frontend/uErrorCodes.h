#pragma once
// Every error code a run can end with, one row each: what the run's result
// line says, the cause in plain words and the next step, whether the
// worker's own words are shown, and the exit status with its help line.
// The result line, the failure advice, the CLI's exit status and its help
// are made from this table; the manual page and the user guide are checked
// against it.
#include <cstdint>
#include <string>
#include <vector>

// What a code is about.
enum class TErrorGroup {
  Port,        // the serial line itself; its failures are told in words of their own
  Logger,      // the logger's answers
  Module,      // the radio module and the firmware for it
  Bootloader,  // the module bootloader's own codes
  Run,         // the run's end as asked: cancelled, or nothing written on purpose
};

struct TErrorCode {
  int32_t Code;
  const char* Name;  // the constant's name in the worker
  TErrorGroup Group;
  const char* ResultText;  // the run's last line; %s stands for the port
  // The cause, completed by where the run stopped (" at block 5 of 473: ...");
  // empty for a code that is no failure.
  const char* Cause;
  const char* NextStep;
  const char* NextStepOverNetwork = nullptr;  // where a network serial server changes it
  // The worker's text is shown to everyone as the cause (what a held port's
  // holder or a server said, what a read found); else it is the worker's
  // own, told with the step.
  bool WorkersWordsShown = false;
  int ExitStatus;        // of the CLI
  const char* ExitHelp;  // the exit status's line in --help and the manual page
};

const std::vector<TErrorCode>& ErrorCodes();

// The row of the code; null for a code outside the table.
const TErrorCode* FindErrorCode(int32_t code);

// The module bootloader's own codes: whether a run may be taken up again
// at once depends on how far the write got.
bool IsBootloaderError(int32_t code);
