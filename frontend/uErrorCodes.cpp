/*
 * Holds what the program says and returns for each way a run can end: the result text, cause, next
 * step, exit status and its help text, all in one row per code. Everything is looked up by the
 * worker's error code, and the group in a row lets callers ask about a family of errors without
 * listing its codes. The table is constant and is handed out by reference or pointer, so the
 * functions here copy no row.
 */
#include "frontend/uErrorCodes.h"

#include <algorithm>

#include "worker/uExceptions1V0.h"

namespace {

// Shared by the rows where the user can do no more than retry: the failed update and all the
// bootloader errors. A change here changes the advice in each of them.
const char* const cAgainOrSupport = "Run the update again; if it fails again, call support with the run's report.";

// Designated initializers must follow the order in which TErrorCode declares its members; a field
// left out takes its default. NextStepOverNetwork is given only where the advice differs for a
// logger reached through a server: both port errors and the missing answer. The exit statuses are
// distinct, so a script can tell the rows apart even where texts repeat: cEX_KE_ANSWER and
// cEX_KE_REJECT share a result text but end with 103 and 104. The status need not equal the code:
// a cancelled run has code 20 but status 130. The result text of cEX_PORT_NOT_READY holds a %s for
// the port's name, the only placeholder in the table.
const std::vector<TErrorCode> cErrorCodes = {
    {.Code = cEX_PORT_NOT_READY,
     .Name = "cEX_PORT_NOT_READY",
     .Group = TErrorGroup::Port,
     .ResultText = "Aborted because serial port \"%s\" is not ready!",
     .Cause = "Reading or writing the serial port failed",
     .NextStep = "Plug the logger in, choose its port and close any other program that uses the port, then run the "
                 "update again.",
     .NextStepOverNetwork = "Check that the server runs and can be reached over the network and that no other "
                            "client holds its port, then run the update again.",
     .WorkersWordsShown = true,
     .ExitStatus = 10,
     .ExitHelp = "the serial port is not ready"},
    {.Code = cEX_PORT_IO,
     .Name = "cEX_PORT_IO",
     .Group = TErrorGroup::Port,
     .ResultText = "Aborted because error when reading/writing to serial port!",
     .Cause = "Reading or writing the serial port failed",
     .NextStep = "Check the cable and plug the logger in again, then run the update again.",
     .NextStepOverNetwork = "Check the server, the network and the logger's cable at the server, then run the update "
                            "again.",
     .ExitStatus = 11,
     .ExitHelp = "reading or writing the serial port failed"},
    {.Code = cEX_CANCELLED,
     .Name = "cEX_CANCELLED",
     .Group = TErrorGroup::Run,
     .ResultText = "Process cancelled!",
     .Cause = "The update was cancelled",
     .NextStep = "Run the update again when you are ready.",
     // As interrupted programs do.
     .ExitStatus = 130,
     .ExitHelp = "interrupted: Ctrl-C or a signal to end cancelled the run (its error code in JSON and the record is "
                 "20); a second Ctrl-C leaves at once"},
    {.Code = cEX_NO_ANSWER,
     .Name = "cEX_NO_ANSWER",
     .Group = TErrorGroup::Logger,
     .ResultText = "Aborted because the logger does not answer!",
     .Cause = "The logger stopped answering",
     .NextStep = "Check the cable, that the logger is switched on and that its port is the one chosen, then run the "
                 "update again.",
     .NextStepOverNetwork = "Check the logger's cable at the server and that the logger is switched on, then run the "
                            "update again.",
     .ExitStatus = 30,
     .ExitHelp = "the logger stopped answering and the restarts are used up"},
    {.Code = cEX_WRONG_LOGGER,
     .Name = "cEX_WRONG_LOGGER",
     .Group = TErrorGroup::Logger,
     .ResultText = "Aborted because no update is available for this logger!",
     .Cause = "This program has no update for this logger",
     .NextStep = "Nothing to do: this logger gets no update from this program.",
     .ExitStatus = 40,
     .ExitHelp = "no update is available for this logger"},
    {.Code = cEX_LOGGER_NOT_READY,
     .Name = "cEX_LOGGER_NOT_READY",
     .Group = TErrorGroup::Logger,
     .ResultText = "Aborted because the logger is not ready!",
     .Cause = "The logger is not ready for an update",
     .NextStep = "Stop the logger's measurement, then run the update again.",
     .ExitStatus = 41,
     .ExitHelp = "the logger is not ready"},
    {.Code = cEX_UPDATE_FAILED,
     .Name = "cEX_UPDATE_FAILED",
     .Group = TErrorGroup::Module,
     .ResultText = "Update was not successfull!",
     .Cause = "After the update the module reports another version",
     .NextStep = cAgainOrSupport,
     .ExitStatus = 45,
     .ExitHelp = "the update was not successful (the module reports another version)"},
    {.Code = cEX_NO_UPDATE,
     .Name = "cEX_NO_UPDATE",
     .Group = TErrorGroup::Module,
     .ResultText = "There is no update available or the logger has another update ID!",
     .Cause = "This program carries no firmware for this radio module",
     .NextStep = "Nothing to do here: ask support for the firmware of this module.",
     .ExitStatus = 47,
     .ExitHelp = "no update for this radio module"},
    {.Code = cEX_INFO_ONLY,
     .Name = "cEX_INFO_ONLY",
     .Group = TErrorGroup::Run,
     .ResultText = "Only read update info!",
     .Cause = "",
     .NextStep = "",
     .WorkersWordsShown = true,
     // Nothing written, as asked: a success, like a written update.
     .ExitStatus = 0,
     .ExitHelp = "the update was written and verified; with --read-info-only, the logger and the module were "
                 "identified; with --skip-current, the module already ran the firmware (in these two cases the error "
                 "code in JSON and the record is 70: nothing was written)"},
    {.Code = cEX_KE_TIMEOUT,
     .Name = "cEX_KE_TIMEOUT",
     .Group = TErrorGroup::Bootloader,
     .ResultText = "cEX_KE_TIMEOUT",
     .Cause = "The module bootloader did not answer",
     .NextStep = cAgainOrSupport,
     .ExitStatus = 100,
     .ExitHelp = "the module bootloader timed out"},
    {.Code = cEX_KE_CRC,
     .Name = "cEX_KE_CRC",
     .Group = TErrorGroup::Bootloader,
     .ResultText = "cEX_KE_CRC",
     .Cause = "An answer of the module bootloader was damaged",
     .NextStep = cAgainOrSupport,
     .ExitStatus = 101,
     .ExitHelp = "the module bootloader sent a bad checksum"},
    {.Code = cEX_KE_POR,
     .Name = "cEX_KE_POR",
     .Group = TErrorGroup::Bootloader,
     .ResultText = "cEX_KE_POR",
     .Cause = "The module did not start its bootloader as expected",
     .NextStep = cAgainOrSupport,
     .ExitStatus = 102,
     .ExitHelp = "the module bootloader sent a bad power-on frame"},
    {.Code = cEX_KE_ANSWER,
     .Name = "cEX_KE_ANSWER",
     .Group = TErrorGroup::Bootloader,
     .ResultText = "Fatal Exception has occurred!",
     .Cause = "The module bootloader reported an error",
     .NextStep = cAgainOrSupport,
     .ExitStatus = 103,
     .ExitHelp = "the module bootloader sent an answer error"},
    {.Code = cEX_KE_REJECT,
     .Name = "cEX_KE_REJECT",
     .Group = TErrorGroup::Bootloader,
     .ResultText = "Fatal Exception has occurred!",
     .Cause = "The module bootloader refused",
     .NextStep = cAgainOrSupport,
     .ExitStatus = 104,
     .ExitHelp = "the module bootloader sent a rejection"},
};

}  // namespace

// Rows come in the order written above. The reference stays valid for as long as the program runs,
// since the table is never changed.
const std::vector<TErrorCode>& ErrorCodes() { return cErrorCodes; }

// Null for a code without a row, so callers must test the result before they use it. Otherwise it
// points into the constant table: it stays valid and must not be freed.
const TErrorCode* FindErrorCode(int32_t code) {
  // The search stops at the first match, so a second row with the same code would never be found.
  const auto row = std::find_if(cErrorCodes.begin(), cErrorCodes.end(), [&](const auto& r) { return r.Code == code; });
  return row == cErrorCodes.end() ? nullptr : &*row;
}

// Goes by the row's group rather than a range of numbers, so a new bootloader error counts as soon
// as its row names that group. The five cEX_KE_ rows have it today.
bool IsBootloaderError(int32_t code) {
  const TErrorCode* row = FindErrorCode(code);
  // A code without a row gives false: the null test comes first and keeps the group from being
  // read through a null pointer.
  return row && row->Group == TErrorGroup::Bootloader;
}
