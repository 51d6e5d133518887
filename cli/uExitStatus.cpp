#include "cli/uExitStatus.h"

#include <algorithm>

#include "frontend/uErrorCodes.h"

// A Ctrl-C that came when the run had done what was asked changes nothing
// of that: the status follows what became of the module.
int RunExitStatus(TRunOutcome outcome, int32_t error, bool interrupted) {
  if (interrupted && !Succeeded(outcome)) return cExitInterrupted;
  if (outcome == TRunOutcome::Written) return 0;
  const TErrorCode* row = FindErrorCode(error);
  return row ? row->ExitStatus : cExitNoCode;
}

std::vector<TExitStatusLine> RunExitStatuses() {
  std::vector<TExitStatusLine> lines{
      {.Status = cExitNoCode, .Help = "a failure without a code"},
      {.Status = cExitAnsweredNo, .Help = "not started: the question about stored measurements was answered no"},
      {.Status = cExitUsage, .Help = "a usage error"},
  };
  for (const TErrorCode& row : ErrorCodes()) lines.push_back({.Status = row.ExitStatus, .Help = row.ExitHelp});
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.Status < b.Status; });
  return lines;
}
