#pragma once
// What every run leaves behind: one JSON line appended to the record of
// runs, and the run's report in a file beside it
// (runs/<start time>-<port>.log, the report lines as the window shows them).
// While it runs, runs/<start time>-<port>~<record's name>.unfinished holds
// the line that a run ended without finishing (killed, crashed, the power
// lost) gets: the next run on that record appends it.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/uJson.h"
#include "platform/uAppendFile.h"
#include "firmware/uFirmware.h"
#include "frontend/uBoundedLines.h"
#include "frontend/uRunOutcome.h"
#include "frontend/uRunTags.h"
#include "platform/uPortList.h"
#include "worker/uWorkerEvents.h"

// <state folder>/zot-update/runs.jsonl (see UserStateFolder).
std::filesystem::path DefaultRunRecord();

// "zot-update-report-20261217T083231Z-dev_ttyUSB0.txt": a name for a saved
// report that tells loggers and days apart.
std::string SavedReportName(const std::string& port, std::chrono::system_clock::time_point when);

class TRunRecorder {
public:
  // file: the record of runs; empty: nothing is kept. tags: what the person
  // who starts the runs tells of them, kept with each.
  TRunRecorder(std::filesystem::path file, std::string program, TRunTags tags = {});

  // A run on this port begins now; the repeats of a run belong to it.
  void Start(const std::string& port);
  // What the record says of this run if it never finishes: the module's
  // state as far as known now, kept on disk until Finish. Why that cannot
  // be kept, said once a run; else empty.
  std::string Unfinished(TModuleState module, const TCatalogue& catalogue, int32_t selectedFirmware);
  // The lines of earlier runs of this record that never finished go in.
  void CloseLeftRuns();
  // The mark of the run on port begun at since or later goes without a
  // line: a copy of this program ran it and ended without its result, and
  // the caller has recorded the run for it.
  void DropLeftRunOf(const std::string& port, std::chrono::system_clock::time_point since);
  // Every worker event and every report line, as they come.
  void Event(const TWorkerEvent& event);
  void Report(const std::string& line);
  // The record of the run that ends so and, for a failure, where it stopped
  // and why (cause), with what became of the module where known, written
  // whole; why it could not be written, or empty.
  std::string Finish(TRunOutcome outcome, int32_t error, const std::string& text, const std::string& cause,
                     std::optional<TModuleState> module, const TCatalogue& catalogue, int32_t selectedFirmware);
  // What the run met, as the record and the CLI's JSON result tell it: the
  // adapter, the logger, the module before and after the write, and the
  // firmware chosen; null where not known.
  void AddIdentity(TJsonObject& json, const TCatalogue& catalogue, int32_t selectedFirmware) const;
  // The seconds since the run began, to a tenth, as the record and the
  // JSON result write them: "29.8".
  std::string SecondsText() const;
  // The lines above a report that say whose it is: the program, when and on
  // which port and adapter the run began, its tags, the firmware chosen and
  // its SHA-256.
  std::string ReportHead(const TCatalogue& catalogue, int32_t selectedFirmware) const;
  // Where the last run's report was written; empty when none was.
  const std::filesystem::path& ReportFile() const { return FReportFile; }
  std::chrono::system_clock::time_point StartTime() const { return FStart; }

private:
  // A class begins an identity; the rest follow it.
  struct TIdentity {
    std::optional<int32_t> Class, Version, Platform, Print;
  };
  // The record's line; error, cause, module and report as JSON values.
  std::string RecordLine(const std::string& outcome, const std::string& result, const std::string& error,
                         const std::string& text, const std::string& cause, const std::string& module,
                         const std::string& report, const TCatalogue& catalogue, int32_t selectedFirmware) const;
  // Writes the report under a name of its own; that name.
  std::string WriteReport(const std::string& report) const;
  // The record's line and the report; why they could not be written, or empty.
  std::string WriteRecord(TRunOutcome outcome, int32_t error, const std::string& text, const std::string& cause,
                          std::optional<TModuleState> module, const TCatalogue& catalogue, int32_t selectedFirmware);
  std::string UnfinishedTail() const;
  bool IsOurs(const std::string& name) const;
  // Each left mark of this record, as the stem of its name and its line,
  // to take (true: it goes) or leave.
  void OfferLeftRuns(const std::function<bool(const std::string& stem, const std::string& line)>& take);

  std::filesystem::path FFile;
  std::filesystem::path FReportFile;
  std::string FProgram;
  TRunTags FTags;
  std::string FPort;
  std::optional<TPortInfo> FAdapter;
  std::chrono::system_clock::time_point FStart;
  std::chrono::steady_clock::time_point FStartSteady;
  int FPhase = 0;  // 0 logger, 1 module before the write, 2 module after it
  bool FWriteBegun = false;  // by any attempt of the run
  TIdentity FIdentity[3];
  TBoundedLines FReport;
  std::unique_ptr<TLiveFile> FUnfinished;
  bool FUnfinishedProblemTold = false;
};
