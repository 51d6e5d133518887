#include "frontend/uErrorCodes.h"

#include <algorithm>

#include "worker/uExceptions1V0.h"

namespace {

const char* const cAgainOrSupport = "Run the update again; if it fails again, call support with the run's report.";

const std::vector<TErrorCode> cErrorCodes = {
    {cEX_PORT_NOT_READY, "cEX_PORT_NOT_READY", "Aborted because serial port \"%s\" is not ready!",
     "Reading or writing the serial port failed",
     "Plug the logger in, choose its port and close any other program that uses the port, then run the update again.",
     "Check that the server runs and can be reached over the network and that no other client holds its port, then "
     "run the update again."},
    {cEX_PORT_IO, "cEX_PORT_IO", "Aborted because error when reading/writing to serial port!",
     "Reading or writing the serial port failed",
     "Check the cable and plug the logger in again, then run the update again.",
     "Check the server, the network and the logger's cable at the server, then run the update again."},
    {cEX_CANCELLED, "cEX_CANCELLED", "Process cancelled!", "The update was cancelled",
     "Run the update again when you are ready.", nullptr},
    {cEX_NO_ANSWER, "cEX_NO_ANSWER", "Aborted because the logger does not answer!", "The logger stopped answering",
     "Check the cable, that the logger is switched on and that its port is the one chosen, then run the update again.",
     "Check the logger's cable at the server and that the logger is switched on, then run the update again."},
    {cEX_WRONG_LOGGER, "cEX_WRONG_LOGGER", "Aborted because no update is available for this logger!",
     "This program has no update for this logger", "Nothing to do: this logger gets no update from this program.",
     nullptr},
    {cEX_LOGGER_NOT_READY, "cEX_LOGGER_NOT_READY", "Aborted because the logger is not ready!",
     "The logger is not ready for an update", "Stop the logger's measurement, then run the update again.", nullptr},
    {cEX_UPDATE_FAILED, "cEX_UPDATE_FAILED", "Update was not successfull!",
     "After the update the module reports another version", cAgainOrSupport, nullptr},
    {cEX_NO_UPDATE, "cEX_NO_UPDATE", "There is no update available or the logger has another update ID!",
     "This program carries no firmware for this radio module",
     "Nothing to do here: ask support for the firmware of this module.", nullptr},
    {cEX_INFO_ONLY, "cEX_INFO_ONLY", "Only read update info!", "", "", nullptr},
    {cEX_KE_TIMEOUT, "cEX_KE_TIMEOUT", "cEX_KE_TIMEOUT", "The module bootloader did not answer", cAgainOrSupport,
     nullptr},
    {cEX_KE_CRC, "cEX_KE_CRC", "cEX_KE_CRC", "An answer of the module bootloader was damaged", cAgainOrSupport,
     nullptr},
    {cEX_KE_POR, "cEX_KE_POR", "cEX_KE_POR", "The module did not start its bootloader as expected", cAgainOrSupport,
     nullptr},
    {cEX_KE_ANSWER, "cEX_KE_ANSWER", "Fatal Exception has occurred!", "The module bootloader reported an error",
     cAgainOrSupport, nullptr},
    {cEX_KE_REJECT, "cEX_KE_REJECT", "Fatal Exception has occurred!", "The module bootloader refused",
     cAgainOrSupport, nullptr},
};

}  // namespace

const std::vector<TErrorCode>& ErrorCodes() { return cErrorCodes; }

const TErrorCode* FindErrorCode(int32_t code) {
  const auto row = std::find_if(cErrorCodes.begin(), cErrorCodes.end(), [&](const auto& r) { return r.Code == code; });
  return row == cErrorCodes.end() ? nullptr : &*row;
}

bool IsBootloaderError(int32_t code) { return code >= cEX_KE_TIMEOUT && code <= cEX_KE_REJECT; }
