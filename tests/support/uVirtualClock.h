#pragma once
// A clock on which sleeping and waiting cost no real time.
#include <atomic>
#include <cstdint>
#include <functional>

#include "platform/uClock.h"

class TVirtualClock final : public TClock {
public:
  uint32_t TickCount() override { return static_cast<uint32_t>(FNow.load()); }
  void Sleep(uint32_t ms) override {
    FNow += ms;
    if (OnSleep) OnSleep(ms);
  }

  // Called on the sleeping thread after each sleep, for tests that act then.
  std::function<void(uint32_t ms)> OnSleep;

  uint64_t Now() const { return FNow; }
  void AdvanceTo(uint64_t when) {
    if (when > FNow) FNow = when;
  }

private:
  std::atomic<uint64_t> FNow{1000};
};
