#include "cli/uBench.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <memory>
#include <regex>
#include <thread>

#include "cli/uCliRun.h"
#include "cli/uConsole.h"
#include "cli/uTerminalText.h"
#include "frontend/uJson.h"
#include "frontend/uPortChoice.h"
#include "platform/uChildProcess.h"

namespace {

constexpr int cExitSomeFailed = 2;
constexpr int cBarWidth = 20;
constexpr auto cLeaveWithin = std::chrono::seconds(3);

using TClock = std::chrono::steady_clock;

// One port's update as the bench sees it.
struct TBenchRun {
  std::string Port;
  std::string Adapter;  // product and serial, when known
  std::unique_ptr<TChildProcess> Child;
  std::string Output, Errors;  // what came and is not yet a whole line
  std::string Phase = "starting";
  int Percent = 0;
  bool Ended = false;
  std::string Result = "error";
  int Error = 1;
  int Exit = 1;
  std::string Text = "ended without a result";
  TClock::time_point Start = TClock::now();
};

// The child's own options: one port, JSON for the bench to read, and what
// the bench was told for every run.
std::vector<std::string> ChildArgs(const TCliOptions& options, const std::string& port) {
  std::vector<std::string> args{"--port", port, "--json", "--yes", "--max-repeats", std::to_string(options.MaxRepeats)};
  if (options.NoRecord) args.push_back("--no-record");
  if (!options.Record.empty()) args.insert(args.end(), {"--record", options.Record});
  if (options.ReadInfoOnly) args.push_back("--read-info-only");
  if (options.NoClassCheck) args.push_back("--no-class-check");
  if (!options.Description.empty()) args.insert(args.end(), {"--description", options.Description});
  return args;
}

// Whole lines taken off the front of what came.
std::vector<std::string> TakeLines(std::string& pending, const std::string& came) {
  pending += came;
  std::vector<std::string> lines;
  for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
    lines.push_back(pending.substr(0, end));
    pending.erase(0, end + 1);
  }
  return lines;
}

// A JSON string field of the child's own output, undone as far as a person
// needs it.
std::string TextField(const std::string& line, const std::string& name) {
  std::smatch match;
  if (!std::regex_search(line, match, std::regex("\"" + name + "\": \"((?:[^\"\\\\]|\\\\.)*)\""))) return {};
  std::string text;
  const std::string raw = match[1];
  for (std::size_t i = 0; i < raw.size(); ++i) text += raw[i] == '\\' && i + 1 < raw.size() ? raw[++i] : raw[i];
  return text;
}

int NumberField(const std::string& line, const std::string& name, int otherwise) {
  std::smatch match;
  if (!std::regex_search(line, match, std::regex("\"" + name + "\": (-?\\d+)"))) return otherwise;
  return std::stoi(match[1]);
}

void OnChildLine(TBenchRun& run, const std::string& line) {
  if (line.find("\"event\": \"cEV_PROGRESS\"") != std::string::npos) run.Percent = NumberField(line, "value", run.Percent);
  if (line.find("\"result\": ") != std::string::npos) {
    run.Result = TextField(line, "result");
    run.Error = NumberField(line, "error", 1);
    run.Exit = NumberField(line, "exit", 1);
    run.Text = TextField(line, "text");
  }
}

std::string Clock(long seconds) {
  char text[48];
  std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
  return text;
}

std::string StatusLine(const TBenchRun& run, std::size_t portWidth) {
  std::string line = run.Port + std::string(portWidth - run.Port.size() + 2, ' ');
  if (run.Ended) return line + (run.Result == "done" ? "done   " : "FAILED ") + run.Text;
  const int filled = run.Percent * cBarWidth / 100;
  line += "[" + std::string(filled, '#') + std::string(cBarWidth - filled, '.') + "] " + std::to_string(run.Percent) + "%";
  const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(TClock::now() - run.Start).count();
  if (run.Percent > 0) line += "  " + Clock(static_cast<long>(elapsed * (100 - run.Percent) / run.Percent)) + " left";
  line += "  " + run.Phase;
  if (!run.Adapter.empty()) line += "  (" + run.Adapter + ")";
  return line;
}

class TBench {
public:
  TBench(const TCliOptions& options, const std::vector<std::string>& ports)
      : FOptions(options), FLive(!options.Json && ErrorIsTerminal() && ErrorTakesEraseSequence()) {
    const auto known = ListSerialPorts();
    for (const auto& port : ports) {
      TBenchRun run;
      run.Port = port;
      if (const TPortInfo* adapter = FindAdapter(port, known)) {
        const std::string label = PortLabel(*adapter);
        run.Adapter = label.size() > adapter->Name.size() ? label.substr(adapter->Name.size() + 2) : "";
      }
      FRuns.push_back(std::move(run));
    }
    for (const auto& run : FRuns) FPortWidth = std::max(FPortWidth, run.Port.size());
  }

  int Run() {
    const auto program = OwnProgram();
    for (auto& run : FRuns) {
      try {
        run.Child = std::make_unique<TChildProcess>(program, ChildArgs(FOptions, run.Port));
      } catch (const std::exception& e) {
        run.Ended = true;
        run.Text = e.what();
      }
    }
    int interruptsSeen = 0;
    TClock::time_point leaveBy = TClock::time_point::max();
    while (std::any_of(FRuns.begin(), FRuns.end(), [](const TBenchRun& r) { return !r.Ended; })) {
      TChildProcess::WaitForAny(Children(), 200);
      for (auto& run : FRuns) Poll(run);
      // Ctrl-C goes to every run: the first cancels each, the second makes
      // each leave at once with its tool ended and its folder removed.
      if (InterruptCount > interruptsSeen) {
        interruptsSeen = InterruptCount;
        for (auto& run : FRuns)
          if (run.Child && !run.Ended) run.Child->Interrupt();
        if (interruptsSeen >= 2) leaveBy = TClock::now() + cLeaveWithin;
      }
      if (TClock::now() > leaveBy) break;
      if (FLive) Draw();
    }
    if (FLive) Draw();
    return Summary(interruptsSeen > 0);
  }

private:
  std::vector<TChildProcess*> Children() {
    std::vector<TChildProcess*> children;
    for (auto& run : FRuns)
      if (run.Child && !run.Ended) children.push_back(run.Child.get());
    return children;
  }

  void Poll(TBenchRun& run) {
    if (!run.Child || run.Ended) return;
    for (const auto& line : TakeLines(run.Output, run.Child->ReadOutput())) {
      OnChildLine(run, line);
      // Every event of every run, tagged with its port.
      if (FOptions.Json && line.rfind("{", 0) == 0)
        std::cout << "{\"port\": " << JsonString(run.Port) << ", " << line.substr(1) << std::endl;
    }
    for (const auto& line : TakeLines(run.Errors, run.Child->ReadErrors())) {
      // The phase is the run's last report line, but for its progress, which the bar shows.
      const auto arrow = line.find(" -> ");
      if (arrow != std::string::npos && line.compare(arrow + 4, 9, "Progress ") != 0)
        run.Phase = TerminalText(line.substr(arrow + 4));
      if (FOptions.Json) std::cerr << run.Port << ": " << line << std::endl;
      else if (!FLive) std::cout << run.Port << ": " << TerminalText(line) << std::endl;
    }
    if (!run.Child->Running()) {
      run.Ended = true;
      if (run.Child->ExitStatus() != run.Exit && run.Text == "ended without a result") run.Exit = run.Child->ExitStatus();
    }
  }

  // The live table: one line per port, redrawn in place.
  void Draw() {
    if (FDrawn) std::cerr << "\033[" << FRuns.size() << "A";
    for (const auto& run : FRuns) std::cerr << "\r\033[K" << StatusLine(run, FPortWidth) << "\n";
    std::cerr << std::flush;
    FDrawn = true;
  }

  int Summary(bool interrupted) {
    std::vector<std::string> failed;
    for (const auto& run : FRuns)
      if (run.Result != "done") failed.push_back(run.Port);
    const int status = interrupted ? cExitInterrupted : failed.empty() ? 0 : cExitSomeFailed;
    if (FOptions.Json) {
      for (const auto& run : FRuns)
        std::cout << "{\"port\": " << JsonString(run.Port) << ", \"result\": " << JsonString(run.Result)
                  << ", \"error\": " << run.Error << ", \"exit\": " << run.Exit << ", \"text\": " << JsonString(run.Text)
                  << "}\n";
      std::cout << "{\"result\": \"" << (failed.empty() ? "done" : "error") << "\", \"ports\": " << FRuns.size()
                << ", \"succeeded\": " << FRuns.size() - failed.size() << ", \"failed\": [";
      for (std::size_t i = 0; i < failed.size(); ++i) std::cout << (i ? ", " : "") << JsonString(failed[i]);
      std::cout << "], \"exit\": " << status << "}" << std::endl;
      return status;
    }
    std::cout << "\n" << "PORT" << std::string(FPortWidth - 2, ' ') << "RESULT  ERROR  TEXT\n";
    for (const auto& run : FRuns)
      std::cout << run.Port << std::string(FPortWidth - run.Port.size() + 2, ' ') << (run.Result == "done" ? "done  " : "error ")
                << "  " << std::to_string(run.Error) << std::string(7 - std::to_string(run.Error).size(), ' ')
                << TerminalText(run.Text) << "\n";
    std::cout << FRuns.size() - failed.size() << " of " << FRuns.size() << " ports updated" << std::endl;
    return status;
  }

  const TCliOptions& FOptions;
  const bool FLive;
  std::vector<TBenchRun> FRuns;
  std::size_t FPortWidth = 4;
  bool FDrawn = false;
};

}  // namespace

int RunBench(const TCliOptions& options, const std::vector<std::string>& ports) {
  SecondInterruptLeaves = false;  // the bench ends its runs first
  return TBench(options, ports).Run();
}
