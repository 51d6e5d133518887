/*
 * Bases ticks and waits on the steady clock, which a change of the system's date does not move;
 * only the calendar conversions take wall time.
 */
#include "platform/uClock.h"

#include <chrono>
#include <thread>

namespace {

class TSteadyClock final : public TClock {
public:
  uint32_t TickCount() override {
    using namespace std::chrono;
    // Keeps the low 32 bits: after 4294967295 ms (about 49.7 days) the count restarts at 0, and
    // unsigned differences stay right across that.
    return static_cast<uint32_t>(
        duration_cast<milliseconds>(steady_clock::now() - FStart).count());
  }
  void Sleep(uint32_t ms) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }

private:
  std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
};

}  // namespace

std::shared_ptr<TClock> SystemClock() {
  // Made on the first call and shared, so that all callers count from one start.
  static auto clock = std::make_shared<TSteadyClock>();
  return clock;
}

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
  // Clamped because poll() takes a negative time as no limit; 0.9 ms left is cut to 0.
  return left < 0 ? 0 : static_cast<int>(left);
}

long long MsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

std::tm LocalTime(std::time_t when) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &when);
#else
  localtime_r(&when, &local);
#endif
  return local;
}

std::tm UtcTime(std::time_t when) {
  std::tm utc{};
#ifdef _WIN32
  gmtime_s(&utc, &when);
#else
  gmtime_r(&when, &utc);
#endif
  return utc;
}
