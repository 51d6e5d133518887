#include "cli/uCliRun.h"

#include <cstdio>
#include <ctime>
#include <iostream>

#include "cli/uConsole.h"
#include "cli/uJsonHead.h"
#include "common/uSafeText.h"
#include "frontend/uEventTexts.h"
#include "platform/uClock.h"
#include "platform/uLeaveNow.h"
#include "worker/uGlobals.h"
#include "worker/uWorkerEvents.h"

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

}  // namespace

TCliRun::TCliRun(const TCliOptions& options, const TWorkerSeams& seams, std::shared_ptr<TQueueSink> events,
                 TRunRecorder recorder)
    : FOptions(options), FEvents(std::move(events)), FSession(seams, std::move(recorder), View()),
      // No status line where the JSON lines share its terminal: they would mix.
      FTerminal(ErrorIsTerminal() && !options.Quiet && !(options.Json && OutputIsTerminal())),
      FEraseSequence(FTerminal && ErrorTakesEraseSequence()),
      FBarForProgressLines(FTerminal && OutputIsTerminal() && !options.Json) {
  FSession.MaxRepeats = options.MaxRepeats;
  FSession.Interrupted = [] { return InterruptCount > 0; };
}

long long TCliRun::Ms() const { return MsSince(FStart); }

// Report lines on standard output (on standard error when JSON takes
// standard output; on a terminal the bar stands in for the progress lines),
// every event as JSON, the failure's detail with --verbose.
TRunView TCliRun::View() {
  TRunView view;
  view.Report = [this](const std::string& text, std::time_t when, TReportKind kind) {
    if (kind != TReportKind::Progress || !FBarForProgressLines) Print(text, when);
  };
  view.Starting = [this](int attempt) {
    FPace.Reset();
    if (FPercent > 0) FPercent = 0;  // a start-over writes from the beginning, as the window's bar shows
    FAttempt = attempt;
    FAttemptShown = attempt > 1;
  };
  view.Progress = [this](int32_t percent) {
    FPercent = percent;
    FPace.Reached(percent, std::chrono::steady_clock::now());
  };
  view.Event = [this](const TWorkerEvent& event, const std::optional<std::string>& text) {
    // The logger answered: how often it did not is no longer news.
    if (event.Code != cEV_REPEAT) FAttemptShown = false;
    JsonEvent(event, text);
  };
  view.Detail = [this](const std::string& detail) {
    if (FOptions.Verbose) FSession.Report("Detail: " + detail);
  };
  // A second Ctrl-C from here on would leave a record without its result
  // line, which a bench would record again; the end takes moments.
  view.Ending = [] { SecondInterruptLeaves = false; };
  view.Finished = [this](const TRunResult& result) { ShowResult(result); };
  return view;
}

int TCliRun::Run() {
  if (FOptions.Json) {
    TJsonObject start = JsonHead("start");
    start.Text("mode", "run").Text("port", FOptions.Port).Raw("tags", TagsJson(FOptions.Tags));
    std::cout << start.Json() << std::endl;
  }
  FSession.Start(FOptions.Port);
  for (;;) {
    const auto event = FEvents->Next(cPoll);
    if (event && FSession.OnEvent(*event)) return FExitStatus;
    // Said once where no status line counts it down, and read back by
    // bench and station mode.
    if (const auto restart = FEvents->RestartWait(); restart && restart->Since != FRestartTold) {
      FRestartTold = restart->Since;
      Print(RestartCountdownText(restart->Seconds), std::time(nullptr));
    }
    DrawStatus();
  }
}

void TCliRun::ShowResult(const TRunResult& result) {
  if (result.Result == TRunOutcome::Written) FPercent = 100;
  ClearStatus();
  if (!result.NotRecorded.empty())
    std::cerr << "zot-update-cli: the run was not recorded: " << result.NotRecorded << std::endl;
  // Writing nothing is a success when it was asked for.
  const bool asked = Succeeded(result.Result);
  FExitStatus = RunExitStatus(result.Result, result.Error, InterruptCount > 0);
  if (FOptions.Json) {
    TJsonObject json = JsonResult({.Port = FOptions.Port,
                                   .Ms = Ms(),
                                   .Tags = FOptions.Tags,
                                   .Outcome = result.Result,
                                   .Error = result.Error,
                                   .Exit = FExitStatus,
                                   .Text = result.Text,
                                   .Detail = result.Detail});
    if (result.Advice.NextStep.empty()) json.Null("next_step");
    else json.Text("next_step", result.Advice.NextStep);
    if (result.Step.empty()) json.Null("step");
    else json.Text("step", result.Step);
    json.Text("module_state", ModuleStateName(result.Module));
    FSession.AddIdentity(json);
    if (result.ReportFile.empty()) json.Null("report");
    else json.Text("report", result.ReportFile.string());
    std::cout << json.Json() << std::endl;
  } else {
    // --quiet showed no report lines: a failure's cause and next step come
    // here; the report's place is told in both; the result stays last.
    if (FOptions.Quiet)
      for (const auto& line : {result.Advice.Cause, result.Advice.NextStep})
        if (!line.empty()) std::cout << SafeText(line) << std::endl;
    if (!asked && !result.ReportFile.empty())
      std::cout << "The run's report, for support: " << SafeText(result.ReportFile.string()) << std::endl;
    std::cout << SafeText(result.Text) << std::endl;
  }
}

void TCliRun::Print(const std::string& text, std::time_t when) {
  if (FOptions.Quiet) return;
  ClearStatus();
  std::ostream& out = FOptions.Json ? std::cerr : std::cout;
  out << SafeText(ReportLine(text, when)) << std::endl;
}

void TCliRun::JsonEvent(const TWorkerEvent& event, const std::optional<std::string>& text) {
  if (!FOptions.Json) return;
  const char* name = EventName(event.Code);
  TJsonObject json;
  json.Text("type", "event").Text("port", FOptions.Port).Number("ms", Ms());
  json.Raw("event", name ? JsonString(name) : "null").Number("code", event.Code).Number("value", event.Value);
  json.Raw("text", text ? JsonString(*text) : "null");
  std::cout << json.Json() << std::endl;
}

// The status line at the bottom of a terminal: the progress bar with the
// pace of the writing, the countdown while the module restarts, or the
// attempt while a silent logger is tried again, in the window's words.
void TCliRun::DrawStatus() {
  if (!FTerminal || (FPercent < 0 && !FAttemptShown)) return;
  std::string line;
  if (FAttemptShown) {
    line = SilentLoggerAttemptText(FAttempt) + " ";
  } else if (const auto restart = FEvents->RestartWait()) {
    const auto waited =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - restart->Since).count();
    const long left = std::max(0L, static_cast<long>(restart->Seconds - waited));
    line = RestartCountdownText(static_cast<int>(left)) + " ";
  } else {
    const int filled = FPercent * cBarWidth / 100;
    const std::string pace = FPace.Text(FSession.FirmwareBytes());
    line = "[" + std::string(filled, '#') + std::string(cBarWidth - filled, '.') + "] " + std::to_string(FPercent) +
           "% " + (pace.empty() ? "" : " " + pace + " ");
  }
  ClearStatus();
  std::cerr << line << std::flush;
  FStatusWidth = line.size();
}

void TCliRun::ClearStatus() {
  if (!FTerminal || FStatusWidth == 0) return;
  if (FEraseSequence)
    std::cerr << "\r\033[K";
  else
    std::cerr << "\r" << std::string(FStatusWidth, ' ') << "\r";
  std::cerr << std::flush;
  FStatusWidth = 0;
}
