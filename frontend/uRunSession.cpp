#include "frontend/uRunSession.h"

#include <cstdio>

#include "frontend/uEventTexts.h"
#include "frontend/uRunControl.h"
#include "platform/uPortKinds.h"
#include "worker/uCommThread.h"
#include "worker/uExceptions1V0.h"
#include "worker/uGlobals.h"

namespace {

template <class TCallback, class... TArgs>
void Call(const TCallback& callback, TArgs&&... args) {
  if (callback) callback(std::forward<TArgs>(args)...);
}

// The outcome of a run that ended with an error event: nothing written as
// asked (already current, or only read) shares its code with no failure.
TRunOutcome EndedAs(const TWorkerEvent& event) {
  if (event.Value == cEX_INFO_ONLY) return event.AlreadyCurrent ? TRunOutcome::Current : TRunOutcome::Read;
  return event.Value == cEX_CANCELLED ? TRunOutcome::Cancelled : TRunOutcome::Failed;
}

}  // namespace

std::string DescribeFailedOpen(const std::string& port) {
  if (port.empty()) return "No serial port was chosen: choose the logger's port in the list, or type its name.";
  const TPortKind& kind = PortKindOf(port);
  return kind.DescribeFailedOpen ? kind.DescribeFailedOpen(port) : std::string();
}

TRunSession::TRunSession(TWorkerSeams seams, TRunRecorder recorder, TRunView view)
    : DescribePort(DescribeFailedOpen), FSeams(std::move(seams)), FRecorder(std::move(recorder)),
      FView(std::move(view)) {}

TLineKind TRunSession::LineKind() const {
  return PortKindOf(FPort).Line;
}

void TRunSession::Start(const std::string& port) {
  FPort = port;
  FRepeats = 0;
  FLease = std::make_shared<TRunLease>();
  FRecorder.CloseLeftRuns();
  FRecorder.Start(port);
  KeepUnfinished(TModuleState::Untouched);
  StartWorker(0);
}

// A run killed from here on is recorded as known now; where that cannot be
// kept, the report says so.
void TRunSession::KeepUnfinished(TModuleState module) {
  if (const std::string why = FRecorder.Unfinished(module, *FSeams.Catalogue, SelectedFirmware); !why.empty())
    Report("A run that ends without finishing would not be recorded: " + why);
}

void TRunSession::StartWorker(int32_t cmd) {
  Call(FView.Starting, FRepeats + 1);
  const std::string start = StartText(FPort);
  Report(start);
  Call(FView.Status, start);
  CancelRequested = false;
  CommThreadClass(FSeams, cmd, FPort, FLease);
}

void TRunSession::Report(const std::string& text, TReportKind kind) {
  const std::time_t now = std::time(nullptr);
  FRecorder.Report(ReportLine(text, now));
  Call(FView.Report, text, now, kind);
}

bool TRunSession::OnEvent(const TWorkerEvent& event) {
  const TCatalogue& catalogue = *FSeams.Catalogue;
  FRecorder.Event(event);
  // The write begins: from now on a run that never ends may have left the
  // module half written.
  if (event.Code == cEV_UPDATE) KeepUnfinished(TModuleState::BeingWritten);
  switch (event.Code) {
    case cEV_DONE: {
      const std::string text = DoneText(catalogue, SelectedFirmware);
      Call(FView.Event, event, text);
      Finish({.Result = TRunOutcome::Written, .Error = 0, .Text = text, .Module = TModuleState::Verified});
      return true;
    }
    case cEV_ERROR: {
      const std::string text = ErrorText(event.Value, FPort);
      Call(FView.Event, event, text);
      // The port is let go first: looked up while this run still held it,
      // its trouble would be this run's own claim.
      FLease.reset();
      // What the worker told people, or else what the port's trouble is.
      std::string told = CauseIsForPeople(event) ? event.Text : "";
      if (event.Value == cEX_PORT_NOT_READY && told.empty() && DescribePort) told = DescribePort(FPort);
      const std::string why = told.empty() ? event.Text : told;
      const std::string step = event.Step.Name();
      const std::string detail = FailureDetail(step, why);
      Call(FView.Detail, detail);
      // Stopped by the person after the logger had kept silent: the silence
      // is what they need to hear of.
      const TFailureAdvice advice = event.Value == cEX_CANCELLED && FRepeats > 0
                                        ? CancelledAfterSilence(FRepeats, event.Module, LineKind())
                                        : FailureAdvice(event.Value, event.Module, step, why, told, LineKind());
      Finish({.Result = EndedAs(event),
              .Error = event.Value,
              .Text = text,
              .Advice = advice,
              .Detail = detail,
              .Step = step,
              .Module = event.Module});
      return true;
    }
    case cEV_REPEAT: {
      const bool interrupted = Interrupted && Interrupted();
      const bool repeats = !(MaxRepeats && FRepeats >= *MaxRepeats) && !interrupted;
      // Said, and shown as an event, only where a repeat follows.
      if (repeats) {
        Call(FView.Event, event, std::string(cRepeatText));
        Call(FView.Status, std::string(cRepeatText));
        Report(cRepeatText);
      } else {
        const std::string step = event.Step.Name();
        Finish({.Result = interrupted ? TRunOutcome::Cancelled : TRunOutcome::Failed,
                .Error = cEX_NO_ANSWER,
                .Text = ErrorText(cEX_NO_ANSWER, FPort),
                .Advice = FailureAdvice(cEX_NO_ANSWER, event.Module, step, event.Text, {}, LineKind()),
                .Detail = FailureDetail(step, event.Text),
                .Step = step,
                .Module = event.Module});
        return true;
      }
      ++FRepeats;
      const int32_t cmd = event.Value;
      StartAgainAfterRepeatWait(*FSeams.Clock, [&] { StartWorker(cmd); });
      return false;
    }
    default: {
      const auto text = EventReportText(event, catalogue, SelectedFirmware);
      Call(FView.Event, event, text);
      if (!text) return false;  // not an event of the worker's
      Report(*text, event.Code == cEV_TEXT       ? TReportKind::Device
                    : event.Code == cEV_PROGRESS ? TReportKind::Progress
                                                 : TReportKind::Program);
      if (event.Code == cEV_PROGRESS) Call(FView.Progress, event.Value);
      else if (event.Code == cEV_UPDATE) Call(FView.Status, *text);
      return false;
    }
  }
}

// A failure's cause and next step, the final text in the report and the
// status, then the record on disk, then the result shown.
void TRunSession::Finish(TRunResult result) {
  FLease.reset();  // the port is free again for whatever the front end does next
  Call(FView.Ending);
  for (const auto& line : {result.Advice.Cause, result.Advice.NextStep})
    if (!line.empty()) Report(line);
  Report(result.Text);
  Call(FView.Status, result.Text);
  result.NotRecorded =
      FRecorder.Finish(result.Result, result.Error, result.Text, result.Detail, result.Module, *FSeams.Catalogue,
                       SelectedFirmware);
  result.ReportFile = FRecorder.ReportFile();
  Call(FView.Finished, result);
}

uint32_t TRunSession::FirmwareBytes() const {
  TFirmware f;
  return SelectedFirmware >= 0 && FSeams.Catalogue->GetFirmware(SelectedFirmware, f) ? f.ImageSize : 0;
}

void TRunSession::AddIdentity(TJsonObject& json) const {
  json.Raw("seconds", FRecorder.SecondsText());
  FRecorder.AddIdentity(json, *FSeams.Catalogue, SelectedFirmware);
}

std::string TRunSession::ReportHead() const {
  return FPort.empty() ? std::string() : FRecorder.ReportHead(*FSeams.Catalogue, SelectedFirmware);
}

std::string TRunSession::SavedReportName() const {
  return ::SavedReportName(FPort, FPort.empty() ? std::chrono::system_clock::now() : FRecorder.StartTime());
}
