// What a person is told of a failure: the cause in plain words and the next
// step, true for the state the run left the module in; over the faults of
// the fault matrix.
#include <gtest/gtest.h>

#include <set>

#include "cli/uCliOptions.h"
#include "cli/uExitStatus.h"
#include "frontend/uErrorCodes.h"
#include "frontend/uEventTexts.h"
#include "frontend/uFailureAdvice.h"
#include "worker/uExceptions1V0.h"

namespace {

// These sentences tell the state of the module: untouched, bootloader started without a write, and
// partly written. Each ends in a space because the next step follows directly.
const std::string cKeptOld = "The module kept its old firmware. ";
const std::string cNothingWritten = "Nothing was written: the module keeps its old firmware. ";
const std::string cIncomplete = "The module's new firmware is incomplete; it waits in its bootloader for the next update. ";
// Begins with a semicolon because it continues the sentence of the next step and brings its full
// stop.
const std::string cSupport = "; if it fails again, call support with the run's report.";

// The cause is the error's own sentence, then " at " with the step, then a colon and the reason.
// An empty reason drops the colon, as in "The update was cancelled at restart wait." The next step
// opens with the state of the module, and its advice may depend on that state too: a cancelled run
// is to be repeated "when you are ready", but "now, without unplugging the logger" once writing
// has begun.
TEST(FailureAdvice, CauseAndNextStepForEachWayARunEnds) {
  const struct {
    int32_t Error;
    TModuleState Module;
    // Told, when not empty, is the whole cause: the PORT_IO case has a step and a reason as well,
    // and neither appears. It is taken as it stands, without an added full stop.
    std::string Step, Why, Told;
    std::string Cause, NextStep;
  } cases[] = {
      {cEX_NO_ANSWER, TModuleState::Untouched, "logger identification", "no valid reply to command 1 in 5 attempts", "",
       "The logger stopped answering at logger identification: no valid reply to command 1 in 5 attempts.",
       cKeptOld + "Check the cable, that the logger is switched on and that its port is the one chosen, then run the "
                  "update again."},
      {cEX_LOGGER_NOT_READY, TModuleState::Untouched, "logger identification", "the logger refused command 1", "",
       "The logger is not ready for an update at logger identification: the logger refused command 1.",
       cKeptOld + "Stop the logger's measurement, then run the update again."},
      {cEX_WRONG_LOGGER, TModuleState::Untouched, "logger identification", "class 26136 version word 517", "",
       "This program has no update for this logger at logger identification: class 26136 version word 517.",
       cKeptOld + "Nothing to do: this logger gets no update from this program."},
      {cEX_NO_UPDATE, TModuleState::Untouched, "update identity", "update class 26154", "",
       "This program carries no firmware for this radio module at update identity: update class 26154.",
       cKeptOld + "Nothing to do here: ask support for the firmware of this module."},
      {cEX_KE_TIMEOUT, TModuleState::BootloaderStarted, "power-on frame", "no answer in 10012 ms", "",
       "The module bootloader did not answer at power-on frame: no answer in 10012 ms.",
       cNothingWritten + "Run the update again" + cSupport},
      {cEX_KE_REJECT, TModuleState::BootloaderStarted, "begin", "status 12; 10 expected", "",
       "The module bootloader refused at begin: status 12; 10 expected.",
       cNothingWritten + "Run the update again" + cSupport},
      {cEX_KE_ANSWER, TModuleState::BeingWritten, "block 3 of 473", "status 11 (answer error)", "",
       "The module bootloader reported an error at block 3 of 473: status 11 (answer error).",
       cIncomplete + "Run the update again now, without unplugging the logger" + cSupport},
      {cEX_KE_CRC, TModuleState::BeingWritten, "end", "a long frame of 9 bytes with a bad checksum", "",
       "An answer of the module bootloader was damaged at end: a long frame of 9 bytes with a bad checksum.",
       cIncomplete + "Run the update again now, without unplugging the logger" + cSupport},
      {cEX_UPDATE_FAILED, TModuleState::Written, "verification", "class 26153 version word 261", "",
       "After the update the module reports another version at verification: class 26153 version word 261.",
       "The new firmware was written. Run the update again" + cSupport},
      {cEX_PORT_NOT_READY, TModuleState::Untouched, "", "", "Another program holds the port: minicom (pid 42).",
       "Another program holds the port: minicom (pid 42).",
       cKeptOld + "Plug the logger in, choose its port and close any other program that uses the port, then run the "
                  "update again."},
      {cEX_PORT_IO, TModuleState::BeingWritten, "block 200 of 473", "the line went away",
       "The logger on serial port \"ttyUSB0\" was unplugged.",
       "The logger on serial port \"ttyUSB0\" was unplugged.",
       cIncomplete + "Check the cable and plug the logger in again, then run the update again."},
      {cEX_CANCELLED, TModuleState::Written, "restart wait", "", "", "The update was cancelled at restart wait.",
       "The new firmware was written. Run the update again when you are ready."},
      {cEX_CANCELLED, TModuleState::BeingWritten, "block 9 of 473", "", "",
       "The update was cancelled at block 9 of 473.",
       cIncomplete + "Run the update again now, without unplugging the logger."},
      {cEX_CANCELLED, TModuleState::Untouched, "wake-up", "", "", "The update was cancelled at wake-up.",
       cKeptOld + "Run the update again when you are ready."},
      {0, TModuleState::Untouched, "preparing the DFU tool", "the resource is missing", "the resource is missing",
       "the resource is missing",
       cKeptOld + "Please call support with the run's report."},
      {0, TModuleState::BeingWritten, "DFU tool", "Error 3: the tool ended with exit status 3",
       "Error 3: the tool ended with exit status 3",
       "Error 3: the tool ended with exit status 3", cIncomplete + "Please call support with the run's report."},
  };
  for (const auto& c : cases) {
    const TFailureAdvice advice = FailureAdvice(c.Error, c.Module, c.Step, c.Why, c.Told, TLineKind::Local);
    EXPECT_EQ(advice.Cause, c.Cause) << c.Error << " at " << c.Step;
    EXPECT_EQ(advice.NextStep, c.NextStep) << c.Error << " at " << c.Step;
  }
  // An information-only run is no failure, so it has no cause to tell.
  EXPECT_EQ(
      FailureAdvice(cEX_INFO_ONLY, TModuleState::Untouched, "choice of firmware", "", "", TLineKind::Local).Cause, "");
}

// Behind a network serial server there is no cable of this computer's to
// check: the advice points at the server and the network.
TEST(FailureAdvice, ANetworkLineIsCheckedAtTheServer) {
  // These are the errors whose local advice speaks of the cable or of plugging in, which makes no
  // sense for a line that ends at a server.
  for (int32_t error : {cEX_PORT_NOT_READY, cEX_PORT_IO, cEX_NO_ANSWER}) {
    const std::string next =
        FailureAdvice(error, TModuleState::Untouched, "logger identification", "", "", TLineKind::Network).NextStep;
    EXPECT_NE(next.find("server"), std::string::npos) << error << ": " << next;
    EXPECT_EQ(next.find("Plug the logger in"), std::string::npos) << error << ": " << next;
  }
}

// A Ctrl-C that came at a run's very end leaves the status to what became
// of the module; before that, a run it stopped leaves with 130.
TEST(ExitStatus, AnInterruptCountsOnlyWhereTheRunDidNotDoWhatWasAsked) {
  // The last argument of RunExitStatus says that an interrupt came. Written and Current stay 0,
  // since the run did what was asked; a failed run gives up its own code for the interrupted
  // status.
  const struct {
    TRunOutcome Outcome;
    int32_t Error;
    int Status;
  } cases[] = {
      {TRunOutcome::Written, 0, 0},
      {TRunOutcome::Current, cEX_INFO_ONLY, 0},
      {TRunOutcome::Failed, cEX_NO_ANSWER, cExitInterrupted},
      {TRunOutcome::Cancelled, cEX_CANCELLED, cExitInterrupted},
  };
  for (const auto& c : cases) EXPECT_EQ(RunExitStatus(c.Outcome, c.Error, true), c.Status) << OutcomeName(c.Outcome);
}

// Every code has one row, and the row is what the result line, the advice
// and the exit status say of it.
TEST(ErrorCodes, EveryRowIsWhatARunEndingWithItSays) {
  const std::string help = CliHelp();
  std::set<int32_t> codes;
  for (const TErrorCode& row : ErrorCodes()) {
    // insert() reports false in second for a code already in the set, which would be a second row
    // for it.
    EXPECT_TRUE(codes.insert(row.Code).second) << row.Name << " twice";
    // Compares addresses: the lookup must return this very row of the table, not an equal one
    // elsewhere.
    EXPECT_EQ(FindErrorCode(row.Code), &row) << row.Name;
    EXPECT_NE(ErrorText(row.Code, "ttyUSB0"), "") << row.Name;
    // A failure leaves with its code; a cancelled run with 130, as
    // interrupted programs do; nothing written as asked is a success. The
    // help says which code the record holds.
    const int status = row.Code == cEX_CANCELLED ? cExitInterrupted : row.Code == cEX_INFO_ONLY ? 0 : row.Code;
    // The interrupt flag is false here, so the status comes from the code alone, even for the
    // cancelled one.
    EXPECT_EQ(RunExitStatus(TRunOutcome::Failed, row.Code, false), status) << row.Name;
    // The line break, the indent and the space after the number make this match a whole entry: a
    // status of 1 is not found inside 10 or 130.
    EXPECT_NE(help.find("\n  " + std::to_string(status) + " "), std::string::npos) << row.Name << " is not in --help";
    // Only these two codes differ from their exit status, so only their help must name the code in
    // the record. For the others the text is empty, and find() of an empty text succeeds at once.
    const char* recordHolds = row.Code == cEX_CANCELLED   ? "record is 20"
                              : row.Code == cEX_INFO_ONLY ? "record is 70"
                                                          : "";
    EXPECT_NE(std::string(row.ExitHelp).find(recordHolds), std::string::npos) << row.Name;
    if (row.Code == cEX_INFO_ONLY) continue;  // no failure: nothing to advise
    // Told is left empty so that the cause is built from the row; any text there would take its
    // place.
    const TFailureAdvice advice =
        FailureAdvice(row.Code, TModuleState::BootloaderStarted, "begin", "why", "", TLineKind::Local);
    // rfind() with position 0 looks only at the start, so the cause must begin with the row's
    // sentence; the step and the reason come after it.
    EXPECT_EQ(advice.Cause.rfind(row.Cause, 0), 0u) << row.Name << ": " << advice.Cause;
    // Searched for anywhere, because the sentence on the module's state comes first.
    EXPECT_NE(advice.NextStep.find(row.NextStep), std::string::npos) << row.Name << ": " << advice.NextStep;
    const std::string network =
        FailureAdvice(row.Code, TModuleState::BootloaderStarted, "begin", "why", "", TLineKind::Network).NextStep;
    // A row without advice of its own for a network line has a null pointer there, and the local
    // advice must then serve for both.
    EXPECT_NE(network.find(row.NextStepOverNetwork ? row.NextStepOverNetwork : row.NextStep), std::string::npos)
        << row.Name << ": " << network;
  }
  EXPECT_EQ(ErrorText(cEX_PORT_NOT_READY, "ttyUSB0"), "Aborted because serial port \"ttyUSB0\" is not ready!");
  // An unknown code has no row, yet still gets a general text, so a caller of ErrorText need not
  // look the code up first.
  EXPECT_EQ(FindErrorCode(999), nullptr);
  EXPECT_EQ(ErrorText(999, "ttyUSB0"), "Fatal Exception has occurred!");
  // No code may share its exit status with the program's own.
  std::set<int> statuses;
  // Goes through the full list of statuses rather than the error table, so a new error code that
  // equals a status already listed fails here.
  for (const TExitStatusLine& line : RunExitStatuses())
    EXPECT_TRUE(statuses.insert(line.Status).second) << line.Status << " means two things";
}

}  // namespace
