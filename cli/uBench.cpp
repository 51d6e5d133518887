/*
 * Drives one TChildRun per port from a single loop and sums them up in one exit status. The
 * constructor starts the runs, Run polls them until all have ended or the time after a second
 * Ctrl-C is up, and Summary reads their outcomes. What is shown meanwhile depends on the options
 * and the terminal: JSON lines, a live table, lines named by their port, or nothing with --quiet.
 * All of this happens in one thread, so the runs' fields need no lock.
 */
#include "cli/uBench.h"

#include <algorithm>
#include <chrono>
#include <iostream>

#include "cli/uChildRun.h"
#include "cli/uCliRun.h"
#include "cli/uConsole.h"
#include "cli/uExitStatus.h"
#include "cli/uJsonHead.h"
#include "cli/uRunTable.h"
#include "cli/uTerminalText.h"
#include "common/uSafeText.h"

namespace {

constexpr auto cLeaveWithin = std::chrono::seconds(3);
class TBench {
public:
  TBench(const TCliOptions& options, const std::vector<TBenchPort>& ports)
      : FOptions(options), FLive(!options.Json && !options.Quiet && ErrorTakesEraseSequence()),
        FTable(FLive && ColourWelcome()) {
    // One listing serves all the runs. Their processes start in the loop below, inside the
    // TChildRun constructor, so they are already working when Run prints its first line.
    const auto known = ListSerialPorts();
    for (const auto& port : ports)
      FRuns.push_back(std::make_unique<TChildRun>(options, port.Name, known, port.Given));
  }

  int Run() {
    if (FOptions.Json) {
      std::vector<std::string> ports;
      for (const auto& run : FRuns) ports.push_back(JsonString(run->Port));
      TJsonObject start = JsonHead("start");
      start.Text("mode", "bench").Raw("ports", JsonArray(ports)).Raw("tags", TagsJson(FOptions.Tags));
      std::cout << start.Json() << std::endl;
    }
    int interruptsSeen = 0;
    // The latest possible time stands for no deadline: the check against the clock cannot succeed
    // until a second Ctrl-C sets a real one.
    auto leaveBy = std::chrono::steady_clock::time_point::max();
    while (std::any_of(FRuns.begin(), FRuns.end(), [](const auto& run) { return !run->Ended; })) {
      std::vector<TChildProcess*> children;
      for (const auto& run : FRuns)
        if (run->Child()) children.push_back(run->Child());
      TChildProcess::WaitForAny(children, 200);
      for (const auto& run : FRuns) {
        // Poll is also what ends a run that could not start: it has no child to wait for, and its
        // first Poll marks it as ended.
        run->Poll(FOptions.Json, !FLive && !FOptions.Quiet);
        // Only Draw reads the notes. With --quiet they are collected all the same, so without this
        // they would pile up until the end.
        if (!FLive) run->Notes.clear();
      }
      // Ctrl-C goes to every run: the first cancels each, the second makes
      // each leave at once with its tool ended and its folder removed.
      if (InterruptCount > interruptsSeen) {
        interruptsSeen = InterruptCount;
        for (const auto& run : FRuns) run->Interrupt();
        // Each further Ctrl-C sets the deadline anew: a second one at 10 s gives 13 s, and a third
        // at 12 s moves that to 15 s.
        if (interruptsSeen >= 2) leaveBy = std::chrono::steady_clock::now() + cLeaveWithin;
      }
      if (std::chrono::steady_clock::now() > leaveBy) break;
      if (FLive) Draw();
    }
    const std::string stopped = "stopped: it had not ended " + std::to_string(cLeaveWithin.count()) +
                                " s after the second Ctrl-C";
    // Stop passes over runs that have ended, so this does nothing unless the loop was left at the
    // deadline. It must come before Summary, which counts the outcomes that Stop sets.
    for (const auto& run : FRuns) run->Stop(FOptions.Json, stopped);
    if (FLive) Draw();
    return Summary(interruptsSeen > 0);
  }

private:
  // What the runs said besides goes above the table and stays.
  void Draw() {
    std::vector<std::string> notes;
    std::vector<const TChildRun*> rows;
    for (const auto& run : FRuns) {
      notes.insert(notes.end(), run->Notes.begin(), run->Notes.end());
      run->Notes.clear();
      rows.push_back(run.get());
    }
    FTable.Draw(notes, rows);
  }

  int Summary(bool interrupted) {
    std::vector<const TChildRun*> failed;
    TOutcomeCounts outcomes;
    for (const auto& run : FRuns) {
      outcomes.Add(run->Outcome);
      if (!run->Succeeded()) failed.push_back(run.get());
    }
    // An interrupt outranks the rest: the status is cExitInterrupted even if each port had
    // succeeded.
    const int status = interrupted ? cExitInterrupted : failed.empty() ? 0 : cExitSomeFailed;
    // The command that runs the failed ports again, as this one was given:
    // by the names it was given, which a re-plug leaves as they were.
    std::vector<std::string> rerun{"zot-update-cli"};
    for (const TChildRun* run : failed) rerun.insert(rerun.end(), {"--port", run->Given});
    if (FOptions.Yes) rerun.push_back("--yes");
    for (const auto& word : PassedOnArgs(FOptions)) rerun.push_back(word);
    if (FOptions.Json) {
      std::vector<std::string> ports, args;
      for (const TChildRun* run : failed) ports.push_back(run->Given);
      // The JSON list leaves out the program's name, hence the start at 1: one failed port given
      // as serial:SN, with --yes, gives "--port", "serial:SN", "--yes" and then the passed-on
      // options. With no failure the list stays empty, since options without a port would rerun
      // nothing that failed.
      if (!failed.empty())
        for (std::size_t i = 1; i < rerun.size(); ++i) args.push_back(JsonString(rerun[i]));
      std::cout << JsonSummary("bench", outcomes, ports, status).Raw("rerun", JsonArray(args)).Json() << std::endl;
      return status;
    }
    // On a terminal the table fits it; a pipe gets every row whole.
    const bool terminal = OutputIsTerminal();
    // The port column is never narrower than 4: a lone COM3 gives 4, and COM12 beside it makes it
    // 5.
    std::size_t longestPort = 4;
    for (const auto& run : FRuns) longestPort = std::max(longestPort, TextColumns(SafeText(run->Port)));
    const TRunTableLayout layout(longestPort, terminal ? TerminalColumns() : 1 << 30);
    const bool colour = terminal && ErrorTakesEraseSequence() && ColourWelcome();
    std::cout << "\n" << ResultHeading(layout) << "\n";
    for (const auto& run : FRuns) std::cout << ResultRow(*run, layout, colour) << "\n";
    std::cout << outcomes.Succeeded() << " of " << FRuns.size() << " ports succeeded: " << outcomes.Words() << "\n";
    if (!failed.empty()) {
      std::cout << "Failed:\n";
      for (const TChildRun* run : failed) {
        // The opened name follows in brackets only where it differs from the given one, as with a
        // port chosen by its serial number.
        std::cout << "  " << SafeText(run->Given) << (run->Given == run->Port ? "" : " (" + SafeText(run->Port) + ")")
                  << ": " << SafeText(run->Detail.empty() ? run->Text : run->Detail) << "\n";
        if (!run->NextStep.empty()) std::cout << "    " << SafeText(run->NextStep) << "\n";
      }
      std::cout << "To run the failed ports again:\n  " << ShellCommand(rerun) << "\n";
    }
    std::cout << std::flush;
    return status;
  }

  // Held by reference: the options must outlive the bench, as they do in RunBench, where it is a
  // temporary.
  const TCliOptions& FOptions;
  // Must stay declared before FTable: members are initialised in the order of declaration, and
  // FTable's argument reads FLive.
  const bool FLive;
  TRunTable FTable;
  std::vector<std::unique_ptr<TChildRun>> FRuns;
};

}  // namespace

int RunBench(const TCliOptions& options, const std::vector<TBenchPort>& ports) {
  SecondInterruptLeaves = false;  // the bench ends its runs first
  return TBench(options, ports).Run();
}
