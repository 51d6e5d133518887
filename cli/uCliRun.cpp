#include "cli/uCliRun.h"

#include <cstdio>
#include <ctime>
#include <iostream>

#include "cli/uConsole.h"
#include "frontend/uJson.h"
#include "frontend/uSafeText.h"
#include "platform/uLeaveNow.h"
#include "platform/uPortCheck.h"
#include "worker/uCommThread.h"
#include "frontend/uEventTexts.h"
#include "frontend/uRunControl.h"
#include "worker/uExceptions1V0.h"
#include "worker/uGlobals.h"

std::atomic<int> InterruptCount{0};
std::atomic<bool> SecondInterruptLeaves{true};

void InterruptRun() {
  if (InterruptCount.fetch_add(1) == 0) {
    CancelRequested = true;
  } else if (SecondInterruptLeaves) {
    LeaveNow(cExitInterrupted);
  }
}

namespace {

constexpr auto cPoll = std::chrono::milliseconds(200);
constexpr int cBarWidth = 40;
constexpr int cExitNoAnswer = 30;
constexpr int cExitNoCode = 1;

}  // namespace

TCliRun::TCliRun(const TCliOptions& options, const TWorkerSeams& seams, std::shared_ptr<TQueueSink> events,
                 TRunRecorder recorder)
    : FOptions(options), FSeams(seams), FEvents(std::move(events)), FRecorder(std::move(recorder)),
      FTerminal(ErrorIsTerminal()),
      FEraseSequence(FTerminal && ErrorTakesEraseSequence()) {}

long long TCliRun::Ms() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - FStart).count();
}

void TCliRun::StartProcess(int32_t cmd) {
  Report(StartText(FOptions.Port));
  CancelRequested = false;
  CommThreadClass(FSeams, cmd, FOptions.Port);
}

int TCliRun::Run() {
  FRecorder.Start(FOptions.Port);
  StartProcess(0);
  for (;;) {
    const auto event = FEvents->Next(cPoll);
    if (!event) {
      DrawStatus();
      continue;
    }
    const TCatalogue& catalogue = *FSeams.Catalogue;
    FRecorder.Event(*event);
    switch (event->Code) {
      case cEV_DONE: {
        const std::string text = DoneText(catalogue, SelectedFirmware);
        JsonEvent(*event, text);
        FPercent = 100;
        return Finish("done", 0, InterruptCount ? cExitInterrupted : 0, text, {}, {});
      }
      case cEV_ERROR: {
        const std::string text = ErrorText(event->Value, FOptions.Port);
        JsonEvent(*event, text);
        std::string cause = CauseIsForPeople(event->Value) ? event->Text : "";
        if (event->Value == cEX_PORT_NOT_READY && cause.empty()) cause = DescribePortProblem(FOptions.Port);
        if (event->Value != 0 && !cause.empty()) Report(cause);
        const std::string detail = FailureDetail(event->Step, cause.empty() ? event->Text : cause);
        if (FOptions.Trace && cause.empty()) Report("Detail: " + detail);
        const int status = InterruptCount ? cExitInterrupted : event->Value == 0 ? cExitNoCode : event->Value;
        return Finish("error", event->Value, status, text, cause, detail);
      }
      case cEV_REPEAT: {
        JsonEvent(*event, std::string(cRepeatText));
        Report(cRepeatText);
        if (FRepeats >= FOptions.MaxRepeats || InterruptCount) {
          return Finish("error", cEX_NO_ANSWER, InterruptCount ? cExitInterrupted : cExitNoAnswer,
                        "Aborted because the logger does not answer!", {}, FailureDetail(event->Step, event->Text));
        }
        ++FRepeats;
        StartAgainAfterRepeatWait(*FSeams.Clock, [&] { StartProcess(event->Value); });
        break;
      }
      default: {
        const auto text = EventReportText(*event, catalogue, SelectedFirmware);
        JsonEvent(*event, text);
        if (!text) break;
        Report(*text);
        if (event->Code == cEV_PROGRESS) FPercent = event->Value;
        DrawStatus();
      }
    }
  }
}

int TCliRun::Finish(const char* result, int32_t error, int exitStatus, const std::string& text,
                    const std::string& cause, const std::string& detail) {
  Report(text);
  ClearStatus();
  // On disk before the result is shown.
  const std::string notRecorded =
      FRecorder.Finish(result, error, text, detail, *FSeams.Catalogue, SelectedFirmware);
  if (!notRecorded.empty()) std::cerr << "zot-update-cli: the run was not recorded: " << notRecorded << std::endl;
  if (FOptions.Json) {
    std::cout << "{\"ms\": " << Ms() << ", \"result\": \"" << result << "\", \"error\": " << error
              << ", \"exit\": " << exitStatus << ", \"text\": " << JsonString(text);
    if (!detail.empty()) std::cout << ", \"cause\": " << JsonString(detail);
    std::cout << "}" << std::endl;
  } else {
    std::cout << text << std::endl;
    // The window's "Fatal Exception" says nothing a person can act on.
    if (error == 0 && !cause.empty()) std::cout << SafeText(cause) << std::endl;
  }
  return exitStatus;
}

void TCliRun::Report(const std::string& text) {
  ClearStatus();
  const std::string line = ReportLine(text, std::time(nullptr));
  FRecorder.Report(line);
  std::ostream& out = FOptions.Json ? std::cerr : std::cout;
  out << SafeText(line) << std::endl;
}

void TCliRun::JsonEvent(const TWorkerEvent& event, const std::optional<std::string>& text) {
  if (!FOptions.Json) return;
  const char* name = EventName(event.Code);
  std::cout << "{\"ms\": " << Ms() << ", \"event\": " << (name ? JsonString(name) : "null")
            << ", \"code\": " << event.Code << ", \"value\": " << event.Value
            << ", \"text\": " << (text ? JsonString(*text) : "null") << "}" << std::endl;
}

// The status line at the bottom of a terminal: the progress bar, or the
// countdown while the module restarts.
void TCliRun::DrawStatus() {
  if (!FTerminal || FPercent < 0) return;
  std::string line;
  if (const auto restart = FEvents->RestartWait()) {
    const auto waited =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - restart->Since).count();
    const long left = std::max(0L, static_cast<long>(restart->Seconds - waited));
    line = "Waiting for the module to restart: " + std::to_string(left) + " s ";
  } else {
    const int filled = FPercent * cBarWidth / 100;
    line = "[" + std::string(filled, '#') + std::string(cBarWidth - filled, '.') + "] " +
           std::to_string(FPercent) + "% ";
  }
  ClearStatus();
  std::cerr << line << std::flush;
  FStatusWidth = line.size();
}

void TCliRun::ClearStatus() {
  if (!FTerminal || FPercent < 0) return;
  if (FEraseSequence)
    std::cerr << "\r\033[K";
  else
    std::cerr << "\r" << std::string(FStatusWidth, ' ') << "\r";
  std::cerr << std::flush;
}
