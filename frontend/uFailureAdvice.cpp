#include "frontend/uFailureAdvice.h"

#include "worker/uExceptions1V0.h"

namespace {

// How far the run got, as far as the module is concerned; a port that
// was never ready was never opened.
enum class TModuleState { Untouched, InBootloader, PartlyWritten, Written, Unknown };

TModuleState StateAfter(int32_t error, const std::string& step) {
  if (step.empty()) return error == cEX_PORT_NOT_READY ? TModuleState::Untouched : TModuleState::Unknown;
  if (step == "port" || step == "wake-up" || step == "logger identification" ||
      step == "update identity" || step == "module identity" || step == "choice of firmware" ||
      step == "preparing the DFU tool")
    return TModuleState::Untouched;
  if (step == "hand-over to the module" || step == "power-on frame" || step == "begin")
    return TModuleState::InBootloader;
  if (step.rfind("block ", 0) == 0 || step == "end" || step == "DFU tool") return TModuleState::PartlyWritten;
  if (step == "restart wait" || step == "verification") return TModuleState::Written;
  return TModuleState::Unknown;
}

std::string StateText(TModuleState state) {
  switch (state) {
    case TModuleState::Untouched: return "The module kept its old firmware.";
    case TModuleState::InBootloader: return "Nothing was written: the module keeps its old firmware.";
    case TModuleState::PartlyWritten:
      return "The module's new firmware is incomplete; it waits in its bootloader for the next update.";
    case TModuleState::Written: return "The new firmware was written.";
    case TModuleState::Unknown: return "";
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

std::string CauseText(const TEnd& r) {
  switch (r.Error) {
    case cEX_PORT_NOT_READY:
    case cEX_PORT_IO:
      if (!r.Told.empty()) return r.Told;
      return "Reading or writing the serial port failed" + Where(r) + ".";
    case cEX_CANCELLED: return "The update was cancelled" + (r.Step.empty() ? "" : " at " + r.Step) + ".";
    case cEX_NO_ANSWER: return "The logger stopped answering" + Where(r) + ".";
    case cEX_WRONG_LOGGER: return "This program has no update for this logger" + Where(r) + ".";
    case cEX_LOGGER_NOT_READY: return "The logger is not ready for an update" + Where(r) + ".";
    case cEX_UPDATE_FAILED: return "After the update the module reports another version" + Where(r) + ".";
    case cEX_NO_UPDATE: return "This program carries no firmware for this radio module" + Where(r) + ".";
    case cEX_KE_TIMEOUT: return "The module bootloader did not answer" + Where(r) + ".";
    case cEX_KE_CRC: return "An answer of the module bootloader was damaged" + Where(r) + ".";
    case cEX_KE_POR: return "The module did not start its bootloader as expected" + Where(r) + ".";
    case cEX_KE_ANSWER: return "The module bootloader reported an error" + Where(r) + ".";
    case cEX_KE_REJECT: return "The module bootloader refused" + Where(r) + ".";
    default: return r.Told.empty() ? "The program met a fault it did not expect" + Where(r) + "." : r.Told;
  }
}

std::string ActionText(const TEnd& r, TModuleState state, TLineKind line) {
  const std::string support = "call support with the run's report.";
  const bool network = line == TLineKind::Network;
  switch (r.Error) {
    case cEX_PORT_NOT_READY:
      if (network)
        return "Check that the server runs and can be reached over the network and that no other client holds its "
               "port, then run the update again.";
      return "Plug the logger in, choose its port and close any other program that uses the port, then run the update "
             "again.";
    case cEX_PORT_IO:
      if (network)
        return "Check the server, the network and the logger's cable at the server, then run the update again.";
      // Written: only a run of its own can tell whether it took.
      if (state == TModuleState::Written)
        return "Plug the logger in again if it is not, then run the update again: it checks the new firmware.";
      return "Check the cable and plug the logger in again, then run the update again.";
    case cEX_CANCELLED: return "Run the update again when you are ready.";
    case cEX_NO_ANSWER:
      if (network)
        return "Check the logger's cable at the server and that the logger is switched on, then run the update again.";
      return "Check the cable and that the logger is switched on, then run the update again.";
    case cEX_WRONG_LOGGER: return "Nothing to do: this logger gets no update from this program.";
    case cEX_LOGGER_NOT_READY: return "Stop the logger's measurement, then run the update again.";
    case cEX_NO_UPDATE: return "Nothing to do here: ask support for the firmware of this module.";
    case cEX_UPDATE_FAILED: return "Run the update again; if it fails again, " + support;
    default:
      if (r.Error >= cEX_KE_TIMEOUT && r.Error <= cEX_KE_REJECT)
        return std::string(state == TModuleState::PartlyWritten ? "Run the update again now, without unplugging the "
                                                                  "logger"
                                                                : "Run the update again") +
               "; if it fails again, " + support;
      return "Please " + support;
  }
}

}  // namespace

TFailureAdvice FailureAdvice(int32_t error, const std::string& step, const std::string& why,
                             const std::string& told, TLineKind line) {
  if (error == cEX_INFO_ONLY) return {};
  const TEnd end{error, step, why, told};
  const TModuleState state = StateAfter(error, step);
  const std::string stateText = StateText(state);
  const std::string action = ActionText(end, state, line);
  return {CauseText(end), stateText.empty() ? action : stateText + " " + action};
}
