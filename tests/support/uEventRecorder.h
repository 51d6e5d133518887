#pragma once
// An event sink that keeps every event as it was posted.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "worker/uWorkerEvents.h"

class TEventRecorder final : public TEventSink {
public:
  void Post(TWorkerEvent event) override {
    std::lock_guard lock(FGuard);
    const bool final = IsFinalEvent(event.Code);
    FEvents.push_back(std::move(event));
    if (final) FFinalSeen.notify_all();
  }

  void PostRestartWait(int seconds) override {
    std::lock_guard lock(FGuard);
    FRestartWaits.push_back({static_cast<int>(FEvents.size()), seconds});
  }

  // Each restart wait: how many events came before it, and its seconds.
  struct TRestartWait {
    int After;
    int Seconds;
    bool operator==(const TRestartWait&) const = default;
  };
  std::vector<TRestartWait> RestartWaits() {
    std::lock_guard lock(FGuard);
    return FRestartWaits;
  }

  // Waits (real time) until a final event has come; false if none came.
  bool WaitFinal(std::chrono::seconds limit = std::chrono::seconds(30)) {
    std::unique_lock lock(FGuard);
    return FFinalSeen.wait_for(lock, limit, [this] {
      for (const auto& e : FEvents)
        if (IsFinalEvent(e.Code)) return true;
      return false;
    });
  }

  std::vector<TWorkerEvent> Events() {
    std::lock_guard lock(FGuard);
    return FEvents;
  }

  std::vector<TWorkerEvent> Finals() {
    std::vector<TWorkerEvent> finals;
    for (const auto& e : Events())
      if (IsFinalEvent(e.Code)) finals.push_back(e);
    return finals;
  }

  std::vector<int32_t> ValuesOf(int code) {
    std::vector<int32_t> values;
    for (const auto& e : Events())
      if (e.Code == code) values.push_back(e.Value);
    return values;
  }

private:
  std::mutex FGuard;
  std::condition_variable FFinalSeen;
  std::vector<TWorkerEvent> FEvents;
  std::vector<TRestartWait> FRestartWaits;
};
