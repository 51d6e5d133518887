#pragma once
// The command line of zot-logger-sim.
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/uSimConfig.h"

struct TSimOptions {
  TSimConfig Config;
  std::string Link;    // where to put a symlink to the pseudo-terminal
  bool Pace = false;   // deliver and accept bytes no faster than the baud rate
  bool Quiet = false;  // no event log on standard error
  bool Help = false;
};

class EUsage : public std::invalid_argument {
public:
  using std::invalid_argument::invalid_argument;
};

// Raises EUsage with a message that says what is wrong.
TSimOptions ParseSimOptions(const std::vector<std::string>& args);

extern const char* const cSimHelp;
