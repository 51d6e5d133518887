#pragma once
// The exit statuses of zot-update-cli in one place: a run's come from its
// error code's row (frontend/uErrorCodes); these are the program's own.
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/uRunOutcome.h"

constexpr int cExitNoCode = 1;       // a run that failed without a code
constexpr int cExitSomeFailed = 2;   // bench and station mode: not every run succeeded
constexpr int cExitAnsweredNo = 3;   // the question about stored measurements was answered no
constexpr int cExitUsage = 64;
constexpr int cExitRestartStation = 75;  // a station whose program file was replaced
constexpr int cExitInterrupted = 130;    // as a cancelled run's code says too

// The exit status of a run that ended so.
int RunExitStatus(TRunOutcome outcome, int32_t error, bool interrupted);

struct TExitStatusLine {
  int Status;
  std::string Help;  // its line in --help and the manual page
};
// What a run's exit status means, every status once, in order.
std::vector<TExitStatusLine> RunExitStatuses();
