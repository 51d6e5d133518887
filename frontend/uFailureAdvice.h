#pragma once
// What a person is told when a run fails, beside the result's own text:
// the cause in plain words, and the next step that is true for the state
// the run left the module in. The window, the report, the record and the
// CLI show the same two lines.
#include <cstdint>
#include <string>

#include "platform/uPortKinds.h"
#include "worker/uModuleState.h"

struct TFailureAdvice {
  std::string Cause;
  std::string NextStep;
};

// For a run that ended with the error code, leaving the module as it says,
// at the step where it stopped (empty: before any), why it stopped there,
// and what a person was told of it already (a held port, an unplugged
// logger, an unexpected fault), if anything; both empty for a run that only
// read information.
TFailureAdvice FailureAdvice(int32_t error, TModuleState module, const std::string& step, const std::string& why,
                             const std::string& told, TLineKind line);
// For a run cancelled after the logger had not answered this many times:
// that, and what to check, as a run ended by its silence is told.
TFailureAdvice CancelledAfterSilence(int unanswered, TModuleState module, TLineKind line);
