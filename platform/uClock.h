#pragma once
// The worker's sense of time: a millisecond tick count and a sleep.
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>

class TClock {
public:
  virtual ~TClock() = default;
  // Milliseconds since an arbitrary start; wraps like a 32-bit tick count.
  virtual uint32_t TickCount() = 0;
  virtual void Sleep(uint32_t ms) = 0;
};

// The steady clock of the machine.
std::shared_ptr<TClock> SystemClock();

// Milliseconds left until a deadline on that clock, none once it has passed:
// a wait's time limit for poll() and its kin.
int RemainingMs(std::chrono::steady_clock::time_point deadline);
// Milliseconds since a moment on that clock: how long a run has taken.
long long MsSince(std::chrono::steady_clock::time_point start);

// The calendar time of a moment, in the machine's time zone or in UTC.
std::tm LocalTime(std::time_t when);
std::tm UtcTime(std::time_t when);
