#pragma once
// One update run as both front ends run it: started on a port, fed the
// worker's events, started again when the logger stopped answering,
// recorded, finished. What it decides reaches the front end through the
// view's callbacks; the front end only shows it.
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "frontend/uFailureAdvice.h"
#include "frontend/uRunRecord.h"
#include "worker/uRunLease.h"
#include "worker/uWorkerSeams.h"

// How a run ended.
struct TRunResult {
  TRunOutcome Result = TRunOutcome::Failed;  // what became of the module, as a production line counts it
  int32_t Error = 0;        // the error code; 0 when done
  std::string Text;         // the final text: the message window's, the CLI's last line
  TFailureAdvice Advice;    // of a failure: its cause in plain words and the next step
  std::string Detail;       // where the run stopped and why, for the JSON result, the record and -v
  std::string NotRecorded;  // why the record could not be written, or empty
  std::string Step;         // where a failed run stopped; empty when done
  TModuleState Module = TModuleState::Verified;  // what became of the module
  std::filesystem::path ReportFile;  // where the run's report was written, or empty
};

// Where a report line comes from: the program, the device or its tool
// (bytes as they came), or the progress, which a bar may show instead.
enum class TReportKind { Program, Device, Progress };

// What a front end shows of a run; a callback left empty shows nothing.
struct TRunView {
  // A worker is about to start: attempt 1 of a run, or a later one after
  // the logger did not answer.
  std::function<void(int attempt)> Starting;
  // A report line, stamped when.
  std::function<void(const std::string& text, std::time_t when, TReportKind kind)> Report;
  std::function<void(const std::string& text)> Status;
  std::function<void(int32_t percent)> Progress;
  // Every worker event with the text a person is shown for it, if any.
  std::function<void(const TWorkerEvent& event, const std::optional<std::string>& text)> Event;
  // Before the final text of a failure: where the run stopped, and why (the
  // view may add it to the report).
  std::function<void(const std::string& detail)> Detail;
  // The run's end is decided: its record is written next, then Finished.
  std::function<void()> Ending;
  // The run has ended and its record is written.
  std::function<void(const TRunResult& result)> Finished;
};

// Why the port could not be opened, as far as the system tells: no port
// chosen, no such device, no permission, held by another. Empty for a
// network port, whose failures carry the server's own words already.
std::string DescribeFailedOpen(const std::string& port);

class TRunSession {
public:
  TRunSession(TWorkerSeams seams, TRunRecorder recorder, TRunView view);

  // At most this many restarts after the logger stopped answering (none: no
  // limit), and no restart once Interrupted says so.
  std::optional<int> MaxRepeats;
  std::function<bool()> Interrupted;
  // Why a port cannot be opened, where the worker could not tell; the same
  // words in every front end (DescribeFailedOpen) unless a test says others.
  std::function<std::string(const std::string& port)> DescribePort;

  // A new run on the port: its record begins, its first worker starts.
  void Start(const std::string& port);
  // One event of the worker; true when it ended the run.
  bool OnEvent(const TWorkerEvent& event);
  // A report line of the front end's own, kept in the run's report too.
  void Report(const std::string& text, TReportKind kind = TReportKind::Program);
  // The bytes of the firmware image chosen for the run, 0 before the choice.
  uint32_t FirmwareBytes() const;
  // What the run met (adapter, logger, module, firmware) and the seconds it took.
  void AddIdentity(TJsonObject& json) const;
  // For a report saved by hand: the lines that say whose it is (empty
  // before the first run), and a name that tells it from others.
  std::string ReportHead() const;
  std::string SavedReportName() const;

private:
  TLineKind LineKind() const;
  void StartWorker(int32_t cmd);
  void KeepUnfinished(TModuleState module);
  void Finish(TRunResult result);

  TWorkerSeams FSeams;
  TRunRecorder FRecorder;
  TRunView FView;
  std::string FPort;
  // The device the run holds, from its first open to its end, across
  // start-overs.
  std::shared_ptr<TRunLease> FLease;
  int FRepeats = 0;
};
