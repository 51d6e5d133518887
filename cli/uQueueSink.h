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
    }
    FArrived.notify_one();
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
};
