#pragma once
// What every front end shows beside a run's percentage: the pace of the
// writing (the time left and the rate, from the time since the first
// percent), while the module restarts the seconds left, and while a silent
// logger is tried again the attempt.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

class TProgressPace {
public:
  using TClock = std::chrono::steady_clock;

  // A percent reached at when; the first one starts the count.
  void Reached(int percent, TClock::time_point when);
  void Reset() { FStarted = false; }

  // "1:10 left, 5.2 kB/s" for a write of that many bytes; empty until a
  // second percent has come.
  std::string Text(uint32_t totalBytes) const;

private:
  bool FStarted = false;
  int FFirstPercent = 0, FPercent = 0;
  TClock::time_point FFirstAt, FLastAt;
};

// "The logger does not answer: attempt 3", so that the run does not look stuck.
std::string SilentLoggerAttemptText(int attempt);
// "The module restarts: 12 s".
std::string RestartCountdownText(int secondsLeft);
// The seconds of such a text, which a run of the CLI reports when the wait
// begins and bench and station mode read back; none for another text.
std::optional<int> RestartCountdownSeconds(const std::string& text);
