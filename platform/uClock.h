#pragma once
// The worker's sense of time: a millisecond tick count and a sleep.
#include <cstdint>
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
