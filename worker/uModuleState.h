#pragma once
// What became of the radio module so far in a run. The worker states it
// where it changes and a run's final event carries it: what a person is
// advised to do next follows from it, not from the step's wording.
enum class TModuleState {
  HeldByAnother,      // another update (or a program) held the port: what the module runs is its to tell
  Untouched,          // nothing was handed to the module: it runs what it ran
  BootloaderStarted,  // the line was handed to the module; nothing written yet
  BeingWritten,       // the write has begun: what the module holds is incomplete
  Written,            // the write has ended and the module restarts with it
  Verified,           // the module runs the firmware that was written
};

// The state as scripts read it: "untouched", "being_written", ...
constexpr const char* ModuleStateName(TModuleState state) {
  switch (state) {
    case TModuleState::HeldByAnother: return "held_by_another";
    case TModuleState::Untouched: return "untouched";
    case TModuleState::BootloaderStarted: return "bootloader_started";
    case TModuleState::BeingWritten: return "being_written";
    case TModuleState::Written: return "written";
    case TModuleState::Verified: return "verified";
  }
  return "unknown";
}
