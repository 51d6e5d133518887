#pragma once
// The command line of zot-logger-sim.
#include <string>
#include <vector>

#include "common/uCommandLine.h"
#include "sim/uSimConfig.h"

struct TSimOptions {
  TSimConfig Config;   // of every logger, but for the faults of one alone
  int Count = 1;       // loggers at once, each on a pseudo-terminal of its own
  std::vector<TSimConfig> Loggers;  // Config with each logger's own faults, Count of them
  std::string Link;    // where to put a symlink to the pseudo-terminal; with
                       // Count above 1 a prefix, the logger's number after it
  bool Pace = false;   // deliver and accept bytes no faster than the baud rate
  bool Quiet = false;  // no event log on standard error
  bool Help = false;
};

// Raises EUsage with a message that says what is wrong.
TSimOptions ParseSimOptions(const std::vector<std::string>& args);

// Where logger index (from 0) is linked: the link, or with several loggers
// the prefix and its number from 1; empty for none.
std::string LinkOf(const TSimOptions& options, int index);

// The --help text, with every option and fault that the parser takes.
std::string SimHelp();
