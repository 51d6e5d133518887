#pragma once
// Where a run is: one of a closed set of steps, the write's naming its
// block. A failed run's final event carries the step it stopped at.
#include <cstdint>
#include <string>

enum class TRunStepKind {
  None,  // the run ended done
  Port,
  WakeUp,
  LoggerIdentification,
  UpdateIdentity,
  ModuleIdentity,
  ChoiceOfFirmware,
  PreparingDfuTool,
  HandOver,
  PowerOnFrame,
  Begin,
  Block,
  End,
  DfuTool,
  RestartWait,
  Verification,
};

struct TRunStep {
  TRunStepKind Kind = TRunStepKind::None;
  uint32_t Block = 0, Blocks = 0;  // Block: the block written, from 1, and how many there are

  // As people read it: "module identity", "block 17 of 473"; empty for None.
  std::string Name() const;
  bool operator==(const TRunStep&) const = default;
};
