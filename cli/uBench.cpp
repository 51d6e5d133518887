#include "cli/uBench.h"

#include <algorithm>
#include <chrono>
#include <iostream>

#include "cli/uChildRun.h"
#include "cli/uCliRun.h"
#include "cli/uConsole.h"
#include "cli/uJsonHead.h"
#include "cli/uTerminalText.h"
#include "common/uSafeText.h"

namespace {

constexpr int cExitSomeFailed = 2;
constexpr auto cLeaveWithin = std::chrono::seconds(3);
constexpr std::size_t cResultWidth = 8;  // "FAILED" and room

// The columns of a table of runs in a terminal this wide: the port column
// gives way first (a name is shortened in its middle; it keeps a quarter of
// the width, or all but 60 columns of a wider terminal), then the bar, and
// what is left of a line is cut at its end. The last column stays empty, so
// that no line wraps.
struct TLayout {
  TLayout(std::size_t longestPort, int columns)
      : Width(static_cast<std::size_t>(std::max(columns, 20)) - 1),
        Port(std::min(std::max<std::size_t>(longestPort, 4),
                      std::max<std::size_t>({6, Width / 4, Width > 60 ? Width - 60 : 0}))),
        Bar(Width >= 100 ? 20 : 10) {}
  std::size_t Width, Port, Bar;
};

// "ttyUSB0  done    0      Update ...": the result word always, in colour where welcome.
std::string ResultRow(const TChildRun& run, const TLayout& layout, bool colour) {
  const std::string head = Padded(FitMiddle(SafeText(run.Port), layout.Port), layout.Port + 2);
  const std::string word = run.Succeeded() ? "done" : "FAILED";
  const std::string rest =
      FitEnd(Padded(word, cResultWidth) + Padded(std::to_string(run.Error), 7) + SafeText(run.Text),
             layout.Width - TextColumns(head));
  if (rest.compare(0, word.size(), word) != 0) return head + rest;
  return head + (run.Succeeded() ? Green(word, colour) : Red(word, colour)) + rest.substr(word.size());
}

// "ttyUSB0  [####......] 40%  1:10 left  Module: ...  (adapter)"
std::string LiveRow(const TChildRun& run, const TLayout& layout, bool colour) {
  if (run.Ended) return ResultRow(run, layout, colour);
  const std::size_t filled = static_cast<std::size_t>(run.Percent) * layout.Bar / 100;
  std::string line = Padded(FitMiddle(SafeText(run.Port), layout.Port), layout.Port + 2) + "[" +
                     std::string(filled, '#') + std::string(layout.Bar - filled, '.') + "] " +
                     std::to_string(run.Percent) + "%";
  if (const std::string pace = run.Pace(); !pace.empty()) line += "  " + pace;
  line += "  " + run.Phase;
  if (!run.Adapter.empty()) line += "  (" + run.Adapter + ")";
  return FitEnd(line, layout.Width);
}

class TBench {
public:
  TBench(const TCliOptions& options, const std::vector<std::string>& ports)
      : FOptions(options), FLive(!options.Json && !options.Quiet && ErrorTakesEraseSequence()),
        FColour(FLive && ColourWelcome()) {
    const auto known = ListSerialPorts();
    for (const auto& port : ports) {
      FRuns.push_back(std::make_unique<TChildRun>(options, port, known));
      FLongestPort = std::max(FLongestPort, TextColumns(SafeText(port)));
    }
  }

  int Run() {
    if (FOptions.Json) {
      std::vector<std::string> ports;
      for (const auto& run : FRuns) ports.push_back(JsonString(run->Port));
      std::cout << JsonHead("start").Text("mode", "bench").Raw("ports", JsonArray(ports)).Json() << std::endl;
    }
    int interruptsSeen = 0;
    auto leaveBy = std::chrono::steady_clock::time_point::max();
    while (std::any_of(FRuns.begin(), FRuns.end(), [](const auto& run) { return !run->Ended; })) {
      std::vector<TChildProcess*> children;
      for (const auto& run : FRuns)
        if (run->Child()) children.push_back(run->Child());
      TChildProcess::WaitForAny(children, 200);
      for (const auto& run : FRuns) {
        run->Poll(FOptions.Json, !FLive && !FOptions.Quiet);
        if (!FLive) run->Notes.clear();
      }
      // Ctrl-C goes to every run: the first cancels each, the second makes
      // each leave at once with its tool ended and its folder removed.
      if (InterruptCount > interruptsSeen) {
        interruptsSeen = InterruptCount;
        for (const auto& run : FRuns) run->Interrupt();
        if (interruptsSeen >= 2) leaveBy = std::chrono::steady_clock::now() + cLeaveWithin;
      }
      if (std::chrono::steady_clock::now() > leaveBy) break;
      if (FLive) Draw();
    }
    const std::string stopped = "stopped: it had not ended " + std::to_string(cLeaveWithin.count()) +
                                " s after the second Ctrl-C";
    for (const auto& run : FRuns) run->Stop(FOptions.Json, stopped);
    if (FLive) Draw();
    return Summary(interruptsSeen > 0);
  }

private:
  // The live table: one line per port, redrawn in place; what the runs
  // said besides goes above it and stays. A terminal made narrower may have
  // rewrapped the old lines: then the screen is drawn anew.
  void Draw() {
    const int columns = TerminalColumns();
    if (FDrawnAt > 0 && columns < FDrawnAt) std::cerr << "\033[H\033[2J";
    else if (FDrawnAt > 0) std::cerr << "\033[" << FRuns.size() << "A";
    for (const auto& run : FRuns) {
      for (const auto& note : run->Notes) std::cerr << "\r\033[K" << note << "\n";
      run->Notes.clear();
    }
    const TLayout layout(FLongestPort, columns);
    for (const auto& run : FRuns) std::cerr << "\r\033[K" << LiveRow(*run, layout, FColour) << "\n";
    std::cerr << std::flush;
    FDrawnAt = columns;
  }

  int Summary(bool interrupted) {
    std::vector<const TChildRun*> failed;
    for (const auto& run : FRuns)
      if (!run->Succeeded()) failed.push_back(run.get());
    const int status = interrupted ? cExitInterrupted : failed.empty() ? 0 : cExitSomeFailed;
    // The command that runs the failed ports again, as this one was given.
    std::vector<std::string> rerun{"zot-update-cli"};
    for (const TChildRun* run : failed) rerun.insert(rerun.end(), {"--port", run->Port});
    if (FOptions.Yes) rerun.push_back("--yes");
    for (const auto& option : CliOptionTable())
      if (option.GivenToChild)
        for (const auto& word : option.GivenToChild(FOptions)) rerun.push_back(word);
    if (FOptions.Json) {
      std::vector<std::string> ports, args;
      for (const TChildRun* run : failed) ports.push_back(run->Port);
      if (!failed.empty())
        for (std::size_t i = 1; i < rerun.size(); ++i) args.push_back(JsonString(rerun[i]));
      std::cout << JsonSummary("bench", FRuns.size(), ports, status).Raw("rerun", JsonArray(args)).Json() << std::endl;
      return status;
    }
    // On a terminal the table fits it; a pipe gets every row whole.
    const bool terminal = OutputIsTerminal();
    const TLayout layout(FLongestPort, terminal ? TerminalColumns() : 1 << 30);
    const bool colour = terminal && ErrorTakesEraseSequence() && ColourWelcome();
    std::cout << "\n" << Padded("PORT", layout.Port + 2) << Padded("RESULT", cResultWidth) << "ERROR  TEXT\n";
    for (const auto& run : FRuns) std::cout << ResultRow(*run, layout, colour) << "\n";
    std::cout << FRuns.size() - failed.size() << " of " << FRuns.size() << " ports updated\n";
    if (!failed.empty()) {
      std::cout << "Failed:\n";
      for (const TChildRun* run : failed)
        std::cout << "  " << SafeText(run->Port) << ": " << SafeText(run->Cause.empty() ? run->Text : run->Cause)
                  << "\n";
      std::cout << "To run the failed ports again:\n  " << ShellCommand(rerun) << "\n";
    }
    std::cout << std::flush;
    return status;
  }

  const TCliOptions& FOptions;
  const bool FLive;
  const bool FColour;
  std::vector<std::unique_ptr<TChildRun>> FRuns;
  std::size_t FLongestPort = 4;
  int FDrawnAt = 0;  // the terminal's width when the table was drawn last
};

}  // namespace

int RunBench(const TCliOptions& options, const std::vector<std::string>& ports) {
  SecondInterruptLeaves = false;  // the bench ends its runs first
  return TBench(options, ports).Run();
}
