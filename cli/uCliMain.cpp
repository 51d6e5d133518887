/*
 * Carries a command line from its parsing to the run it asks for, and returns the process's exit
 * status. CliMain is a ladder whose order matters: requests that only print return first, then the
 * ports are resolved, then --check returns, and only after the internal-mode test and the question
 * about measurements does it hand over to the station, the bench or a single TCliRun. A refusal on
 * the way returns before any update has started. Choices such as ReadInfoOnly and CheckClass
 * travel in globals, so they are set before the hand-over.
 */
#include "cli/uCliMain.h"

#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>

#include "cli/uBench.h"
#include "cli/uCliOptions.h"
#include "cli/uCliRun.h"
#include "cli/uCompletion.h"
#include "cli/uConsole.h"
#include "cli/uExitStatus.h"
#include "cli/uJsonHead.h"
#include "cli/uListPorts.h"
#include "cli/uPreflight.h"
#include "cli/uStation.h"
#include "cli/uTracePorts.h"
#include "common/uSafeText.h"
#include "firmware/uNames.h"
#include "frontend/uEventTexts.h"
#include "frontend/uFirmwareJson.h"
#include "frontend/uFrontEndGlobals.h"
#include "frontend/uPortChoice.h"
#include "frontend/uRunControl.h"
#include "frontend/uRunRecord.h"
#include "frontend/uUpdateProg.h"
#include "frontend/uVersion.h"
#include "frontend/uVersionText.h"
#include "platform/uClock.h"
#include "platform/uInternalMode.h"
#include "platform/uPortList.h"
#include "platform/uSerialPort.h"
#include "platform/uTempFolder.h"
#include "worker/uCommThread.h"
#include "worker/uGlobals.h"
#include "worker/uKECommThread.h"

namespace {

const char* const cMeasurementsQuestion = "Do you save your measurements ?\nDo you really continue without saving ?";

std::vector<TFirmware> Entries(const TCatalogue& catalogue) {
  std::vector<TFirmware> entries(catalogue.FirmwareCount());
  // The catalogue counts from 1 and the vector from 0: entries[0] holds firmware 1. Both listings
  // add the 1 again, so the index they print is the catalogue's own.
  for (std::size_t i = 0; i < entries.size(); ++i) catalogue.GetFirmware(static_cast<int>(i + 1), entries[i]);
  return entries;
}

void ListFirmware(const TCatalogue& catalogue, bool json) {
  const auto entries = Entries(catalogue);
  if (json) {
    std::vector<std::string> list;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const TFirmware& f = entries[i];
      const TBl3FileHeader& h = f.Header;
      list.push_back(FirmwareJson(f)
                         .Number("index", static_cast<long long>(i + 1))
                         .Number("class", h.zot_class)
                         .Number("platform", h.zot_platform)
                         .Number("print", h.zot_print)
                         .Text("date", h.zot_date)
                         .Text("bootloader_version", std::to_string(h.zot_bl) + "." + std::to_string(h.zot_bl_ver))
                         .Number("image_size", f.ImageSize)
                         .Number("stored_size", f.StoredSize)
                         .Json());
    }
    std::cout << JsonHead("firmware").Raw("firmware", JsonArray(list)).Json() << "\n";
    return;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TFirmware& f = entries[i];
    const int index = static_cast<int>(i + 1);
    const TBl3FileHeader& h = f.Header;
    // The low part of the firmware version is padded to two digits, the bootloader's is not: 1 and
    // 5 print as V1.05, but 3 and 5 as BL3.5.
    std::cout << Format("%d  %s  V%d.%.2d  platform %d [%s]  print %d [%s]  %s  BL%d.%d  %u bytes (%u stored)\n",
                        index, GetClassText(h.zot_class, h.zot_print).c_str(), h.zot_verH, h.zot_verL,
                        h.zot_platform, GetPlatformText(h.zot_platform).c_str(), h.zot_print,
                        GetPrintText(h.zot_print).c_str(), h.zot_date.c_str(), h.zot_bl, h.zot_bl_ver,
                        f.ImageSize, f.StoredSize);
  }
}

// The version, where it was built from, and the firmware it carries: what
// a support call asks first.
void ShowVersion(const TCatalogue& catalogue, bool json) {
  const auto entries = Entries(catalogue);
  if (json) {
    std::vector<std::string> list;
    for (const auto& f : entries) list.push_back(FirmwareJson(f).Json());
    std::cout << JsonHead("version").Text("commit", cBuildCommit).Text("build_date", cBuildDate)
                     .Raw("firmware", JsonArray(list)).Json() << "\n";
    return;
  }
  std::cout << VersionText("zot-update-cli", catalogue);
}

// The question of the Update button, asked on a terminal; only yes goes on.
bool ConfirmMeasurements() {
  // Asked on standard error, so that standard output stays free for results. An empty line or the
  // end of the input leaves the answer empty, which counts as no; so does any spelling but the
  // four below, "YES" among them.
  std::cerr << cMeasurementsQuestion << " [y/N] " << std::flush;
  std::string answer;
  std::getline(std::cin, answer);
  return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

std::string TraceTime() {
  // The clock starts at the first call, not with the program, so the first traced line reads
  // 0.000. After 12345 ms the text is "12.345", with the seconds padded to six places to keep the
  // lines in column.
  static const auto start = std::chrono::steady_clock::now();
  const long long ms = MsSince(start);
  return Format("%6lld.%03lld ", ms / 1000, ms % 1000);
}

}  // namespace

int CliMain(int argc, char** argv, std::shared_ptr<const TCatalogue> catalogue) {
  PrepareConsole();
  CommThreadClass = &TCommThread::Create<TKECommThread>;
  TCliOptions options;
  try {
    options = ParseCliOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const EUsage& e) {
    std::cerr << "zot-update-cli: " << e.what() << "\n";
    return cExitUsage;
  }
  if (options.Help) {
    std::cout << CliHelp();
    return 0;
  }
  if (options.Version) {
    ShowVersion(*catalogue, options.Json);
    return 0;
  }
  if (!options.Completion.empty()) {
    std::cout << CompletionScript(options.Completion);
    return 0;
  }
  if (options.ListPorts) {
    // With both --json and --quiet the JSON form wins.
    const auto ports = ListSerialPorts();
    if (options.Json) PrintPortJson(std::cout, ports);
    else if (options.Quiet) PrintPortNames(std::cout, ports);
    else PrintPortTable(std::cout, ports, PortListSource());
    return 0;
  }
  if (options.ListFirmware) {
    ListFirmware(*catalogue, options.Json);
    return 0;
  }
  // The ports as named, "serial:", "usb:" and "auto" resolved, --all every
  // one present (named as a re-plug leaves it); a station takes them as
  // they come, by its filter.
  std::vector<TBenchPort> ports;
  try {
    if (options.Watch) {
      MatchesFilter(TPortInfo{}, options.PortFilter);  // a filter of no known form is refused now
    } else {
      // One listing serves --all and each named choice, so they are all resolved against the same
      // moment.
      const auto present = ListSerialPorts();
      if (options.All) {
        // The first name is for reports and for the command to run again, the second is the one
        // the run opens.
        for (const auto& port : present) ports.push_back({LastingChoice(port, present), port.Name});
        if (ports.empty()) throw EPortChoice("--all: no USB serial port is present");
      }
      for (const auto& choice : options.Ports) {
        // The check for duplicates compares the resolved ports, not the words typed: "serial:SN"
        // and the plain name of that same adapter are caught as one port.
        const std::string port = ChoosePort(choice, present);
        // Two runs on one port would only fight over it.
        for (const auto& taken : ports)
          if (SerialDevicePath(taken.Name) == SerialDevicePath(port))
            throw EPortChoice("--port " + choice + ": " + port + " is named twice");
        ports.push_back({choice, port});
      }
      // front() needs at least one port. --all has thrown by now if it found none; otherwise this
      // relies on ParseCliOptions leaving a choice in options.Ports.
      options.Port = ports.front().Name;
    }
  } catch (const EPortChoice& e) {
    std::cerr << "zot-update-cli: " << e.what() << "\n";
    return cExitUsage;
  }
  // A single port runs in this process, even when it came from --all; the bench takes two or more.
  // With --watch the list is empty, so this is false.
  const bool bench = ports.size() > 1;
  if (bench && options.Check) {
    std::cerr << "zot-update-cli: --check takes one port\n";
    return cExitUsage;
  }
  // Returns ahead of the internal-mode marker and the question about measurements, so neither has
  // a say in a check.
  if (options.Check) return RunPreflight(options.Port, *catalogue, options.Json, std::cout);
  std::string markerProblem;
  const bool internalMode = IsInternalMode(markerProblem);
  // A marker that cannot be read gives a warning and does not stop the program; the run goes on
  // with the mode that IsInternalMode returned.
  if (!markerProblem.empty())
    std::cerr << "zot-update-cli: the internal-mode marker is not read: " << markerProblem << "\n";
  if (options.UsesInternalFunctions() && !internalMode) {
    std::cerr << "zot-update-cli: --no-class-check and --description are functions of internal mode, which is not "
                 "set for this user (see the user guide)\n";
    return cExitUsage;
  }
  // Besides what the worker makes of it, this turns off the question below, which is asked only
  // while FileMode is 0.
  if (internalMode) FileMode = 1;
  ReadInfoOnly = options.ReadInfoOnly;
  SkipCurrent = options.SkipCurrent;
  CheckClass = !options.NoClassCheck;
  // Reading alone leaves the measurements alone: nothing to ask.
  if (FileMode == 0 && !options.Yes && !options.ReadInfoOnly) {
    // The answer has to come from a person at a terminal: a "y" piped in is not even read, and a
    // script has to give --yes.
    if (!InputIsTerminal()) {
      std::cerr << "zot-update-cli: not started: the question about stored measurements needs a yes "
                   "(answer it on a terminal, or give --yes)\n";
      return cExitUsage;
    }
    if (!ConfirmMeasurements()) {
      std::cerr << "zot-update-cli: not started, as you answered: nothing was sent. Save the logger's "
                   "measurements, then run it again.\n";
      return cExitAnsweredNo;
    }
  }

  // Comes after the question on purpose of order: on POSIX, Ctrl-C at the question still ends the
  // program by default, while from here on it goes to InterruptRun and a closed terminal no longer
  // stops the run.
  KeepRunsWhole();
  // What a dead updater left and cannot go yet (a mount inside it, say).
  for (const std::string& left : RemoveLeftOverPrivateFolders())
    std::cerr << "zot-update-cli: " << SafeText(left) << "\n";
  // The bench runs each port in a copy of this program, so the firmware, sink and seams below are
  // made only for a run in this process.
  if (options.Watch) return RunStation(options);
  if (bench) return RunBench(options, ports);

  std::string problem;
  if (!PrepareRunFirmware(options.Description, problem)) {
    // Going on would write the built-in firmware, which no one asked for.
    std::cerr << "zot-update-cli: " << problem << "; nothing was sent\n";
    return cExitUsage;
  }

  // The same sink goes into the seams and to TCliRun: what is posted through the seams is what the
  // run takes out.
  auto events = std::make_shared<TQueueSink>();
  TWorkerSeams seams = MachineSeams(events, ProgramResources());
  // Moved only now, as the listings and the check above still read the catalogue; the pointer must
  // not be used below this line.
  seams.Catalogue = std::move(catalogue);
  if (options.Trace) {
    // The tracer is built around the ports already in the seams and then takes their place, so
    // what opens a port through the seams goes through the tracer.
    seams.Ports = std::make_shared<TTracePorts>(seams.Ports, [](const std::string& line) {
      std::fprintf(stderr, "%s%s\n", TraceTime().c_str(), line.c_str());
    });
  }
  return TCliRun(options, seams, events, TRunRecorder(RecordFile(options), "zot-update-cli", options.Tags)).Run();
}
