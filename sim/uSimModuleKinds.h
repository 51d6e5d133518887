#pragma once
// The simulated modules, one row per bootloader kind: what --module-kind
// takes and how a module of that kind is made.
#include <memory>
#include <span>

#include "sim/uSimModule.h"

struct TSimModuleKind {
  int Kind;
  const char* Help;  // what --module-kind's help says the kind is
  std::unique_ptr<TSimModule> (*Make)(TSimConfig& config, TSimWire& wire, TSimModule::TLog log);
};

std::span<const TSimModuleKind> SimModuleKinds();

// The row of a kind, or null for a kind that is not simulated.
const TSimModuleKind* FindSimModuleKind(int kind);
