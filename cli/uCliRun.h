#pragma once
// One update run without a window, exactly as the window runs it: the same
// report lines, texts and restarts, shown on a terminal or as JSON.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "cli/uCliOptions.h"
#include "cli/uExitStatus.h"
#include "cli/uQueueSink.h"
#include "frontend/uProgressPace.h"
#include "frontend/uRunRecord.h"
#include "frontend/uRunSession.h"
#include "worker/uWorkerSeams.h"

// Ctrl-C presses so far.
extern std::atomic<int> InterruptCount;

// Ctrl-C: the first cancels as the Cancel button does, and the run ends with
// its own final event; the second leaves at once, but ends the DFU tool and
// removes the private folder first (unless the bench, which ends its runs
// first, counts the presses itself). Safe in a signal handler.
void InterruptRun();
extern std::atomic<bool> SecondInterruptLeaves;

class TCliRun {
public:
  TCliRun(const TCliOptions& options, const TWorkerSeams& seams, std::shared_ptr<TQueueSink> events,
          TRunRecorder recorder);
  // Runs to the end; the exit status.
  int Run();

private:
  TRunView View();
  void ShowResult(const TRunResult& result);
  void Print(const std::string& text, std::time_t when);
  void JsonEvent(const TWorkerEvent& event, const std::optional<std::string>& text);
  void DrawStatus();
  void ClearStatus();
  long long Ms() const;

  const TCliOptions& FOptions;
  std::shared_ptr<TQueueSink> FEvents;
  TRunSession FSession;
  bool FTerminal;
  bool FEraseSequence;
  bool FBarForProgressLines;  // the bar and the report share a terminal
  std::size_t FStatusWidth = 0;  // of the status line drawn last
  int FPercent = -1;
  int FAttempt = 1;            // of the worker now running
  bool FAttemptShown = false;  // until the logger answers
  TProgressPace FPace;
  std::chrono::steady_clock::time_point FRestartTold;  // the restart wait last reported
  int FExitStatus = 0;
  std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
};
