#include "frontend/uFailureAdvice.h"

#include "frontend/uErrorCodes.h"
#include "worker/uExceptions1V0.h"

namespace {

std::string StateText(TModuleState state) {
  switch (state) {
    case TModuleState::HeldByAnother: return "";
    case TModuleState::Untouched: return "The module kept its old firmware.";
    case TModuleState::BootloaderStarted: return "Nothing was written: the module keeps its old firmware.";
    case TModuleState::BeingWritten:
      return "The module's new firmware is incomplete; it waits in its bootloader for the next update.";
    case TModuleState::Written: return "The new firmware was written.";
    case TModuleState::Verified: return "";
  }
  return "";
}

struct TEnd {
  int32_t Error;
  std::string Step, Why, Told;
};

// " at block 5 of 473: status 11 (answer error)"
std::string Where(const TEnd& r) {
  if (r.Step.empty()) return r.Why.empty() ? "" : " (" + r.Why + ")";
  return " at " + r.Step + (r.Why.empty() ? "" : ": " + r.Why);
}

std::string CauseText(const TEnd& r, const TErrorCode* row) {
  // A held port, an unplugged logger or an unexpected fault was told in
  // words of its own.
  const bool toldCause = !row || row->Group == TErrorGroup::Port;
  if (toldCause && !r.Told.empty()) return r.Told;
  if (!row) return "The program met a fault it did not expect" + Where(r) + ".";
  // What a cancelled run was doing is where; why is the person's own.
  if (r.Error == cEX_CANCELLED) return std::string(row->Cause) + (r.Step.empty() ? "" : " at " + r.Step) + ".";
  return row->Cause + Where(r) + ".";
}

std::string ActionText(const TEnd& r, const TErrorCode* row, TModuleState state, TLineKind line) {
  if (!row) return "Please call support with the run's report.";
  // The other update may be writing the module this moment.
  if (state == TModuleState::HeldByAnother)
    return "If another update is running on this port, wait for it to end and read its result: it may be writing the "
           "module now. If none is, close the program that holds the port. Then run the update again if it is still "
           "needed.";
  if (line == TLineKind::Network && row->NextStepOverNetwork) return row->NextStepOverNetwork;
  // Written: only a run of its own can tell whether it took.
  if (r.Error == cEX_PORT_IO && state == TModuleState::Written)
    return "Plug the logger in again if it is not, then run the update again: it checks the new firmware.";
  // A half-written module waits in its bootloader for the next run, also
  // when the person stopped the write.
  if (state == TModuleState::BeingWritten && r.Error == cEX_CANCELLED)
    return "Run the update again now, without unplugging the logger.";
  if (state == TModuleState::BeingWritten && IsBootloaderError(r.Error))
    return "Run the update again now, without unplugging the logger; if it fails again, call support with the run's "
           "report.";
  return row->NextStep;
}

}  // namespace

TFailureAdvice FailureAdvice(int32_t error, TModuleState module, const std::string& step, const std::string& why,
                             const std::string& told, TLineKind line) {
  // Nothing was written, as asked: what was found is all there is to say.
  if (error == cEX_INFO_ONLY) return {told, ""};
  const TEnd end{error, step, why, told};
  const TErrorCode* row = FindErrorCode(error);
  const std::string stateText = StateText(module);
  const std::string action = ActionText(end, row, module, line);
  return {CauseText(end, row), stateText.empty() ? action : stateText + " " + action};
}

TFailureAdvice CancelledAfterSilence(int unanswered, TModuleState module, TLineKind line) {
  return {"The update was cancelled after the logger had not answered " + std::to_string(unanswered) +
              (unanswered == 1 ? " time." : " times."),
          FailureAdvice(cEX_NO_ANSWER, module, "", "", "", line).NextStep};
}
