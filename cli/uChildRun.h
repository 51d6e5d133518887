#pragma once
// One port's update in a copy of this program, as bench and station mode
// see it: started with the port, read without blocking, its result taken
// from its last JSON line.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "cli/uCliOptions.h"
#include "platform/uChildProcess.h"
#include "platform/uPortList.h"

class TChildRun {
public:
  // Starts the run; one that cannot start has ended already, saying why.
  TChildRun(const TCliOptions& options, const std::string& port, const std::vector<TPortInfo>& known);

  // Takes what the child printed. With json its events are passed on to
  // standard output tagged with the port, its report lines to standard
  // error; with named, its report lines go to standard output named by the
  // port; else they only set the phase, and its other lines wait in Notes
  // for the live table to show them.
  void Poll(bool json, bool named);
  // Lines of the child's that are no report lines, named by the port,
  // taken by the caller.
  std::vector<std::string> Notes;
  void Interrupt();

  TChildProcess* Child() const { return Ended ? nullptr : FChild.get(); }
  // The live line of a terminal: port, bar, percent, time left, phase.
  std::string StatusLine(std::size_t portWidth) const;
  // The result line of a summary or a station.
  std::string ResultLine(std::size_t portWidth) const;
  // The result as one JSON object.
  std::string ResultJson() const;

  std::string Port;
  std::string Adapter;  // product and serial, when known, safe for a terminal
  bool Ended = false;
  std::string Result = "error";
  int Error = 1;
  int Exit = 1;
  std::string Text;

private:
  void OnOutputLine(const std::string& line);

  std::unique_ptr<TChildProcess> FChild;
  std::string FOutput, FErrors;  // what came and is not yet a whole line
  bool FResultSeen = false;
  std::string FPhase = "starting";
  int FPercent = 0;
  std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
};
