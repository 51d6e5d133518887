#pragma once
// Bench mode: one update per port, side by side, each in a copy of this
// program of its own (the engine keeps its state per process, so a fault in
// one run cannot touch another), shown together.
#include <string>
#include <vector>

#include "cli/uCliOptions.h"

// Runs the updates to their ends; the exit status: 0 when every port
// succeeded, 2 when one did not, 130 when interrupted.
int RunBench(const TCliOptions& options, const std::vector<std::string>& ports);
