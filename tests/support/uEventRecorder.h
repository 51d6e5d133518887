#pragma once
// An event sink that keeps every event, with the text slot it refers to.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "worker/uGlobals.h"
#include "worker/uWorkerEvents.h"

struct TRecordedEvent {
  int Code;
  int32_t Value;
  std::string Text;  // for cEV_TEXT: the slot's content when it was posted
  bool operator==(const TRecordedEvent&) const = default;
};

class TEventRecorder final : public TEventSink {
public:
  void Post(int code, int32_t value) override {
    std::lock_guard lock(FGuard);
    std::string text;
    if (code == cEV_TEXT) text = value == 1 ? ToolInfoText() : ToolText();
    FEvents.push_back({code, value, text});
    if (IsFinalEvent(code)) FFinalSeen.notify_all();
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

  std::vector<TRecordedEvent> Events() {
    std::lock_guard lock(FGuard);
    return FEvents;
  }

  std::vector<TRecordedEvent> Finals() {
    std::vector<TRecordedEvent> finals;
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
  std::vector<TRecordedEvent> FEvents;
};
