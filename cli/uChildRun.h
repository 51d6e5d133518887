#pragma once
// One port's update in a copy of this program, as bench and station mode
// see it: started with the port, read without blocking, its progress and
// result taken from its JSON lines.
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/uCliOptions.h"
#include "frontend/uProgressPace.h"
#include "frontend/uRunOutcome.h"
#include "worker/uModuleState.h"
#include "platform/uChildProcess.h"
#include "platform/uPortList.h"

class TChildRun {
public:
  // Starts the run; one that cannot start has ended already, saying why.
  // given: the port as the person named it, when not by its name.
  TChildRun(const TCliOptions& options, const std::string& port, const std::vector<TPortInfo>& known,
            const std::string& given = {});

  // Takes what the child printed. With json its events and its result go
  // to standard output as they came (each names its port), and a result
  // that never came is written for it; its report lines go to standard
  // error named by the port. With named its report lines go to standard
  // output named by the port; else they only set the phase, and its other
  // lines wait in Notes for the live table to show them.
  void Poll(bool json, bool named);
  // Lines of the child's that are no report lines, named by the port,
  // taken by the caller.
  std::vector<std::string> Notes;
  void Interrupt();
  // Ends a run that did not end by itself after the second Ctrl-C (a hung
  // copy): it is killed, and its result and its record are written for it,
  // saying that it was stopped and why.
  void Stop(bool json, const std::string& why);

  // Null once ended, or when it could not start.
  TChildProcess* Child() const { return Ended ? nullptr : FChild.get(); }
  // Written, or nothing written as was asked (--read-info-only, --skip-current).
  bool Succeeded() const { return ::Succeeded(Outcome); }
  // "1:10 left" once the progress allows an estimate, "The module restarts:
  // 12 s" while it does; else empty.
  std::string Pace() const;

  std::string Port;
  std::string Given;  // the port as the person named it: the name to run it again by
  // The adapter's product and serial number, when known, safe for a terminal.
  std::string AdapterProduct, AdapterSerial;
  bool Ended = false;
  int Percent = 0;
  // What the run does now, in the program's words (not the device's own),
  // safe for a terminal.
  std::string Phase = "starting";
  TRunOutcome Outcome = TRunOutcome::Failed;
  int Error = 1;
  int Exit = 1;
  std::string Text;
  std::string Detail;    // where a failed run stopped and why, when it said so
  std::string NextStep;  // what a person does about a failure, when it said so

private:
  void OnOutputLine(const std::string& line, bool json);
  void EndedWithoutResult(bool json);
  void WriteResult(bool json);
  // The record of a run that could not write its own.
  void WriteRecord();

  std::filesystem::path FRecord;  // where runs are recorded; empty: nowhere
  TRunTags FTags;
  std::unique_ptr<TChildProcess> FChild;  // null: it could not start, and Text says why
  std::string FOutput, FErrors;  // what came and is not yet a whole line
  bool FResultSeen = false;
  int FRepeats = 0;  // times the logger kept silent and the run started again
  TProgressPace FPace;
  std::optional<std::chrono::steady_clock::time_point> FRestartEnds;  // while the module restarts
  std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
  // What became of the module as far as the copy's events told it.
  std::optional<TModuleState> FModule;
  // When the copy began, as its record's file names tell it.
  std::chrono::system_clock::time_point FBegun = std::chrono::system_clock::now();
};
