#pragma once
// The events that a worker posts, and the seam they are posted through.
#include <cstdint>
#include <string>
#include <utility>

#include "worker/uModuleState.h"
#include "worker/uRunStep.h"

constexpr int cEV_DONE = 0;
constexpr int cEV_PROGRESS = 1;
constexpr int cEV_ERROR = 10;
constexpr int cEV_REPEAT = 13;
constexpr int cEV_CLASS = 20;
constexpr int cEV_VERSION = 21;
constexpr int cEV_PLATFORM = 22;
constexpr int cEV_PRINT = 23;
constexpr int cEV_UPDATE_CLASS = 25;
constexpr int cEV_UPDATE = 26;
constexpr int cEV_CHECK = 27;
constexpr int cEV_RADIO_UNKNOWN = 29;
constexpr int cEV_TEXT = 100;

// The event's name as the code spells it ("cEV_CLASS"), or null for a code
// outside the set.
const char* EventName(int code);

// True for the three events that end a run.
constexpr bool IsFinalEvent(int code) {
  return code == cEV_DONE || code == cEV_ERROR || code == cEV_REPEAT;
}

// One posted event. A text travels with its event: a slot read later could
// already hold the next line.
struct TWorkerEvent {
  TWorkerEvent(int code, int32_t value, std::string text = {}, TRunStep step = {})
      : Code(code), Value(value), Text(std::move(text)), Step(step) {}
  int Code;
  int32_t Value;
  // cEV_TEXT: the line to show. cEV_ERROR, cEV_REPEAT: what went wrong, what
  // was expected and what was seen, where the worker knows more than the
  // code; else empty.
  std::string Text;
  // cEV_ERROR, cEV_REPEAT: the step of the run that failed.
  TRunStep Step;
  // A run's final event: what became of the module.
  TModuleState Module = TModuleState::Untouched;
  // A run's final event: the module was left as it was because it already
  // ran the chosen firmware (not only read, though the code is the same).
  bool AlreadyCurrent = false;
  // A run's final event: the port's name led to another device than the
  // run's own, which nothing of this run reached.
  bool DeviceReplaced = false;
  bool operator==(const TWorkerEvent&) const = default;
};

// Where the worker's events go. Post never waits for the receiver and must
// stay safe to call when the receiver is gone.
class TEventSink {
public:
  virtual ~TEventSink() = default;
  virtual void Post(TWorkerEvent event) = 0;
  // Writing has ended and the module is given this many seconds to restart
  // before it is asked again; a front end may count them down.
  virtual void PostRestartWait(int seconds) = 0;
};
