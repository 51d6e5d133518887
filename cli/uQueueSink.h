#pragma once
// The CLI's event sink: a thread-safe queue that the main thread drains.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "worker/uWorkerEvents.h"

class TQueueSink final : public TEventSink {
public:
  void Post(TWorkerEvent event) override {
    {
      std::lock_guard lock(FGuard);
      FEvents.push_back(std::move(event));
      FRestart.reset();  // the next step has begun
    }
    FArrived.notify_one();
  }

  void PostRestartWait(int seconds) override {
    std::lock_guard lock(FGuard);
    FRestart = TRestartWait{std::chrono::steady_clock::now(), seconds};
  }

  struct TRestartWait {
    std::chrono::steady_clock::time_point Since;
    int Seconds;
  };
  // The module's restart under way, if one is.
  std::optional<TRestartWait> RestartWait() {
    std::lock_guard lock(FGuard);
    return FRestart;
  }

  // The next event, or null when none came within the wait.
  std::optional<TWorkerEvent> Next(std::chrono::milliseconds wait) {
    std::unique_lock lock(FGuard);
    if (!FArrived.wait_for(lock, wait, [this] { return !FEvents.empty(); })) return std::nullopt;
    TWorkerEvent event = std::move(FEvents.front());
    FEvents.pop_front();
    return event;
  }

private:
  std::mutex FGuard;
  std::condition_variable FArrived;
  std::deque<TWorkerEvent> FEvents;
  std::optional<TRestartWait> FRestart;
};
