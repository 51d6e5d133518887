#include "cli/uBench.h"

#include <algorithm>
#include <chrono>
#include <iostream>

#include "cli/uChildRun.h"
#include "cli/uCliRun.h"
#include "cli/uConsole.h"
#include "frontend/uJson.h"

namespace {

constexpr int cExitSomeFailed = 2;
constexpr auto cLeaveWithin = std::chrono::seconds(3);

class TBench {
public:
  TBench(const TCliOptions& options, const std::vector<std::string>& ports)
      : FOptions(options), FLive(!options.Json && ErrorIsTerminal() && ErrorTakesEraseSequence()) {
    const auto known = ListSerialPorts();
    for (const auto& port : ports) {
      FRuns.push_back(std::make_unique<TChildRun>(options, port, known));
      FPortWidth = std::max(FPortWidth, port.size());
    }
  }

  int Run() {
    int interruptsSeen = 0;
    auto leaveBy = std::chrono::steady_clock::time_point::max();
    while (std::any_of(FRuns.begin(), FRuns.end(), [](const auto& run) { return !run->Ended; })) {
      std::vector<TChildProcess*> children;
      for (const auto& run : FRuns)
        if (run->Child()) children.push_back(run->Child());
      TChildProcess::WaitForAny(children, 200);
      for (const auto& run : FRuns) run->Poll(FOptions.Json, !FLive);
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
    if (FLive) Draw();
    return Summary(interruptsSeen > 0);
  }

private:
  // The live table: one line per port, redrawn in place; what the runs
  // said besides goes above it and stays.
  void Draw() {
    if (FDrawn) std::cerr << "\033[" << FRuns.size() << "A";
    for (const auto& run : FRuns) {
      for (const auto& note : run->Notes) std::cerr << "\r\033[K" << note << "\n";
      run->Notes.clear();
    }
    for (const auto& run : FRuns) std::cerr << "\r\033[K" << run->StatusLine(FPortWidth) << "\n";
    std::cerr << std::flush;
    FDrawn = true;
  }

  int Summary(bool interrupted) {
    std::vector<std::string> failed;
    for (const auto& run : FRuns)
      if (run->Result != "done") failed.push_back(run->Port);
    const int status = interrupted ? cExitInterrupted : failed.empty() ? 0 : cExitSomeFailed;
    if (FOptions.Json) {
      for (const auto& run : FRuns) std::cout << run->ResultJson() << "\n";
      std::cout << "{\"result\": \"" << (failed.empty() ? "done" : "error") << "\", \"ports\": " << FRuns.size()
                << ", \"succeeded\": " << FRuns.size() - failed.size() << ", \"failed\": [";
      for (std::size_t i = 0; i < failed.size(); ++i) std::cout << (i ? ", " : "") << JsonString(failed[i]);
      std::cout << "], \"exit\": " << status << "}" << std::endl;
      return status;
    }
    std::cout << "\nPORT" << std::string(FPortWidth - 2, ' ') << "RESULT  ERROR  TEXT\n";
    for (const auto& run : FRuns) std::cout << run->ResultLine(FPortWidth) << "\n";
    std::cout << FRuns.size() - failed.size() << " of " << FRuns.size() << " ports updated" << std::endl;
    return status;
  }

  const TCliOptions& FOptions;
  const bool FLive;
  std::vector<std::unique_ptr<TChildRun>> FRuns;
  std::size_t FPortWidth = 4;
  bool FDrawn = false;
};

}  // namespace

int RunBench(const TCliOptions& options, const std::vector<std::string>& ports) {
  SecondInterruptLeaves = false;  // the bench ends its runs first
  return TBench(options, ports).Run();
}
