#include "cli/uStation.h"

#include <algorithm>
#include <chrono>
#include <iostream>
#include <map>
#include <memory>

#include "cli/uChildRun.h"
#include "cli/uCliRun.h"
#include "cli/uConsole.h"
#include "cli/uExitStatus.h"
#include "cli/uJsonHead.h"
#include "cli/uRunTable.h"
#include "common/uSafeText.h"
#include "frontend/uPortChoice.h"
#include "platform/uClock.h"

namespace {

constexpr int cLookEveryMs = 500;  // at the port list: device events need no daemon and no more
constexpr auto cLeaveWithin = std::chrono::seconds(3);

// The station's own events in its JSON stream: adapters that came and went.
// Their codes lie above every code of a run's events.
struct TStationEvent {
  const char* Name;
  int Code;
  const char* Text;
};
constexpr TStationEvent cAdapterPlugged{"adapter_plugged", 1000, "plugged in"};
constexpr TStationEvent cAdapterPulled{"adapter_pulled", 1001, "pulled out"};

// The same adapter under whatever name the kernel gave it this time (plugged
// back while a run still held its old name): its serial number, else the
// USB socket it is in. Empty when neither is known.
std::string AdapterKey(const TPortInfo& port) {
  if (!port.Serial.empty()) return "serial " + port.Serial;
  if (!port.UsbPath.empty()) return "usb " + port.UsbPath;
  return {};
}

// "ttyUSB0 (FT232R USB UART (A1))": a port as the station's lines name it.
std::string Named(const std::string& port, const std::string& adapter) {
  return port + (adapter.empty() ? "" : " (" + adapter + ")");
}

// How a run's end is told: what became of the module first, in the words
// of the summary; a run that did not succeed is a failure with its code.
std::string EndWord(const TChildRun& run) {
  switch (run.Outcome) {
    case TRunOutcome::Written: return "done";
    case TRunOutcome::Current: return "already current";
    case TRunOutcome::Read: return "read";
    default: return "FAILED, error " + std::to_string(run.Error);
  }
}

// A run's result as a sentence, so that what follows it reads as one.
std::string AsSentence(const std::string& text) {
  if (text.empty() || text.back() == '.' || text.back() == '!' || text.back() == '?') return text;
  return text + ".";
}

class TStation {
public:
  // On a terminal (both outputs) the runs going on are a live table, as in
  // bench mode, and the station's lines go above it.
  explicit TStation(const TCliOptions& options)
      : FOptions(options),
        FLive(!options.Json && !options.Quiet && OutputIsTerminal() && ErrorTakesEraseSequence()),
        FTable(FLive && ColourWelcome()) {}

  int Run() {
    if (FOptions.Json) {
      TJsonObject start = JsonHead("start");
      start.Text("mode", "station");
      if (FOptions.PortFilter.empty()) start.Null("filter");
      else start.Text("filter", FOptions.PortFilter);
      start.Raw("tags", TagsJson(FOptions.Tags));
      std::cout << start.Json() << std::endl;
    }
    Say("waiting for adapters" + (FOptions.PortFilter.empty() ? "" : " matching " + FOptions.PortFilter) +
        " (Ctrl-C stops taking new ones, a second one cancels the runs)");
    int interruptsSeen = 0;
    auto leaveBy = std::chrono::steady_clock::time_point::max();
    for (;;) {
      if (InterruptCount > interruptsSeen) {
        interruptsSeen = InterruptCount;
        if (interruptsSeen == 1 && !FRunning.empty()) Say("no new adapters now; the runs going on end first");
        if (interruptsSeen >= 2) {
          for (auto& [port, run] : FRunning) run->Interrupt();
          leaveBy = std::chrono::steady_clock::now() + cLeaveWithin;
        }
      }
      const bool takingNew = interruptsSeen == 0 && !FReplaced;
      if ((!takingNew && FRunning.empty()) || std::chrono::steady_clock::now() > leaveBy) break;
      Look(takingNew);
      std::vector<TChildProcess*> children;
      for (auto& [port, run] : FRunning)
        if (run->Child()) children.push_back(run->Child());
      TChildProcess::WaitForAny(children, cLookEveryMs);
      Collect();
      if (FLive) Draw();
    }
    const std::string words = FOutcomes.Words();
    Say(std::to_string(FOutcomes.Succeeded()) + " of " + std::to_string(FOutcomes.Runs()) + " runs succeeded" +
        (words.empty() ? "" : ": " + words));
    if (FLive) Draw();
    const int status = FReplaced ? cExitRestartStation : FFailed.empty() ? 0 : cExitSomeFailed;
    if (FOptions.Json) std::cout << JsonSummary("station", FOutcomes, FFailed, status).Json() << std::endl;
    return status;
  }

private:
  // Adapters that came start a run; those that went may run again.
  void Look(bool takeNew) {
    const auto present = ListSerialPorts();
    std::map<std::string, const TPortInfo*> names;
    for (const auto& port : present)
      if (MatchesFilter(port, FOptions.PortFilter)) names[port.Name] = &port;
    if (FOptions.Json) AnnounceComingsAndGoings(names);
    for (auto it = FAwaitingUnplug.begin(); it != FAwaitingUnplug.end();) {
      // Pulled, or pulled and plugged back since its run began (quicker
      // than a look, or while the run still held the port).
      const auto now = names.find(it->first);
      const bool unplugged = now == names.end() || (!it->second.empty() && now->second->Plugging != it->second);
      it = unplugged ? FAwaitingUnplug.erase(it) : std::next(it);
    }
    if (!takeNew) return;
    for (const auto& [name, port] : names) {
      if (FRunning.count(name) || FAwaitingUnplug.count(name)) continue;
      // An adapter whose run still goes on gets no second run on its new
      // name: that run may still be writing or verifying its module.
      const std::string key = AdapterKey(*port);
      if (!key.empty() && AdapterRuns(key)) continue;
      // Each run is a copy of this program: after an upgrade that would be
      // another version, or nothing at all.
      if (OwnProgramReplaced()) {
        FReplaced = true;
        Say("this program's file was replaced (an upgrade?): start the station again to take new adapters" +
            std::string(FRunning.empty() ? "" : "; the runs going on end first"));
        return;
      }
      FRunning[name] = std::make_unique<TChildRun>(FOptions, name, present);
      FRunningAdapter[name] = {key, port->Plugging};
      // Reading alone writes nothing: it is not called updating.
      Say(Named(SafeText(name), SafeText(AdapterLabel(*port))) + ": plugged in, " +
          (FOptions.ReadInfoOnly ? "reading" : "updating"));
    }
  }

  void Collect() {
    for (auto it = FRunning.begin(); it != FRunning.end();) {
      TChildRun& run = *it->second;
      run.Poll(FOptions.Json, !FOptions.Json && !FLive);
      if (!run.Ended) {
        ++it;
        continue;
      }
      FOutcomes.Add(run.Outcome);
      if (!run.Succeeded()) FFailed.push_back(run.Port);
      Say(SafeText(run.Port) + ": " + EndWord(run) + ", " + SafeText(AsSentence(run.Text)) +
          " Unplug it to run it again.");
      FAwaitingUnplug[it->first] = FRunningAdapter[it->first].Plugging;
      FRunningAdapter.erase(it->first);
      it = FRunning.erase(it);
    }
  }

  // Each adapter that came or went since the last look; one pulled and
  // plugged back in between went and came.
  void AnnounceComingsAndGoings(const std::map<std::string, const TPortInfo*>& names) {
    for (auto it = FPresent.begin(); it != FPresent.end();) {
      const auto now = names.find(it->first);
      if (now != names.end() && now->second->Plugging == it->second.Plugging) {
        ++it;
        continue;
      }
      Announce(cAdapterPulled, it->second);
      it = FPresent.erase(it);
    }
    for (const auto& [name, port] : names)
      if (FPresent.emplace(name, *port).second) Announce(cAdapterPlugged, *port);
  }

  void Announce(const TStationEvent& event, const TPortInfo& port) {
    TJsonObject json;
    json.Text("type", "event").Text("port", port.Name).Number("ms", MsSince(FStart)).Text("event", event.Name);
    json.Number("code", event.Code).Number("value", 0);
    json.Text("text", Named(port.Name, AdapterLabel(port)) + ": " + event.Text);
    json.Raw("adapter", PortJson(port));
    std::cout << json.Json() << std::endl;
  }

  bool AdapterRuns(const std::string& key) const {
    return std::any_of(FRunningAdapter.begin(), FRunningAdapter.end(),
                       [&](const auto& running) { return running.second.Key == key; });
  }

  // The station's own lines: on standard output, above the live table, or
  // beside the JSON.
  void Say(const std::string& text) {
    if (FLive) FAbove.push_back("station: " + text);
    else (FOptions.Json ? std::cerr : std::cout) << "station: " << text << std::endl;
  }

  void Draw() {
    std::vector<const TChildRun*> rows;
    for (auto& [port, run] : FRunning) {
      FAbove.insert(FAbove.end(), run->Notes.begin(), run->Notes.end());
      run->Notes.clear();
      rows.push_back(run.get());
    }
    FTable.Draw(FAbove, rows);
    FAbove.clear();
  }

  const TCliOptions& FOptions;
  const std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
  const bool FLive;
  TRunTable FTable;
  std::vector<std::string> FAbove;  // lines for above the live table, not yet drawn
  std::map<std::string, std::unique_ptr<TChildRun>> FRunning;
  struct TAdapterSeen {
    std::string Key;       // AdapterKey
    std::string Plugging;  // TPortInfo::Plugging when its run began
  };
  std::map<std::string, std::string> FAwaitingUnplug;  // port name: the plugging its last run began with
  std::map<std::string, TAdapterSeen> FRunningAdapter;  // by a running run's port name
  std::map<std::string, TPortInfo> FPresent;  // JSON: the adapters announced, by port name
  TOutcomeCounts FOutcomes;
  std::vector<std::string> FFailed;  // the ports of runs that did not succeed
  bool FReplaced = false;  // no new runs: the program must be started again
};

}  // namespace

int RunStation(const TCliOptions& options) {
  SecondInterruptLeaves = false;  // the station ends its runs first
  return TStation(options).Run();
}
