#pragma once
// Bench mode: one update per port, side by side, each in a copy of this
// program of its own (the engine keeps its state per process, so a fault in
// one run cannot touch another), shown together.
#include <string>
#include <vector>

#include "cli/uCliOptions.h"

// A port of the bench: as it was given (serial:SN, usb:PATH, a name) and
// the name that its run opens.
struct TBenchPort {
  std::string Given;
  std::string Name;
};

// Runs the updates to their ends; the exit status: 0 when every port
// succeeded, 2 when one did not, 130 when interrupted.
int RunBench(const TCliOptions& options, const std::vector<TBenchPort>& ports);
