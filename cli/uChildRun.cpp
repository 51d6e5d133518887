#include "cli/uChildRun.h"

#include <nlohmann/json.hpp>

#include <iostream>

#include "cli/uCliRun.h"
#include "cli/uJsonHead.h"
#include "common/uJson.h"
#include "common/uSafeText.h"
#include "frontend/uEventTexts.h"
#include "frontend/uPortChoice.h"
#include "frontend/uRunRecord.h"
#include "platform/uClock.h"
#include "worker/uExceptions1V0.h"

namespace {

using TJson = nlohmann::json;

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

std::string TextField(const TJson& object, const char* name) {
  const auto field = object.find(name);
  return field != object.end() && field->is_string() ? field->get<std::string>() : std::string();
}

int NumberField(const TJson& object, const char* name, int otherwise) {
  const auto field = object.find(name);
  return field != object.end() && field->is_number_integer() ? field->get<int>() : otherwise;
}

}  // namespace

TChildRun::TChildRun(const TCliOptions& options, const std::string& port, const std::vector<TPortInfo>& known,
                     const std::string& given)
    : Port(port), Given(given.empty() ? port : given), FRecord(RecordFile(options)), FTags(options.Tags) {
  if (const TPortInfo* adapter = FindAdapter(port, known)) {
    AdapterProduct = SafeText(adapter->Product);
    AdapterSerial = SafeText(adapter->Serial);
  }
  try {
    FChild = std::make_unique<TChildProcess>(OwnProgram(), ChildArgs(options, port));
  } catch (const std::exception& e) {
    Text = e.what();  // the run ends at the first look
  }
}

void TChildRun::OnOutputLine(const std::string& line, bool json) {
  const TJson object = TJson::parse(line, nullptr, false);
  const std::string type = object.is_object() ? TextField(object, "type") : "";
  if (type == "event") {
    FRestartEnds.reset();  // the next step has begun
    const std::string event = TextField(object, "event");
    if (event == "cEV_UPDATE") FModule = TModuleState::BeingWritten;  // the write begins
    if (event == "cEV_PROGRESS") {
      Percent = NumberField(object, "value", Percent);
      FPace.Reached(Percent, std::chrono::steady_clock::now());
    } else if (event == "cEV_REPEAT") {
      Phase = SilentLoggerAttemptText(++FRepeats + 1);
    } else if (event != "cEV_TEXT") {  // the device's own words belong in the report
      if (const std::string text = TextField(object, "text"); !text.empty()) Phase = SafeText(text);
    }
  }
  if (type == "result") {
    FResultSeen = true;
    Outcome = OutcomeNamed(TextField(object, "outcome"));
    Error = NumberField(object, "error", 1);
    Exit = NumberField(object, "exit", 1);
    Text = TextField(object, "text");
    Detail = TextField(object, "cause");
    NextStep = TextField(object, "next_step");
  }
  // The stream has one start, the bench's or the station's own.
  if (!json) return;
  if (type == "event" || type == "result") std::cout << line << std::endl;
  else if (type != "start") std::cerr << SafeText(Port) << ": " << SafeText(line) << std::endl;
}

std::string TChildRun::Pace() const {
  if (!FRestartEnds) return FPace.Text(0);
  const auto left = std::chrono::ceil<std::chrono::seconds>(*FRestartEnds - std::chrono::steady_clock::now());
  return RestartCountdownText(static_cast<int>(left.count()));
}

void TChildRun::Poll(bool json, bool named) {
  if (Ended) return;
  if (!FChild) {
    Ended = true;
    WriteResult(json);
    return;
  }
  for (const auto& line : TakeLines(FOutput, FChild->ReadOutput())) OnOutputLine(line, json);
  for (const auto& line : TakeLines(FErrors, FChild->ReadErrors())) {
    // The restart wait is a report line of its own, with no event.
    const auto arrow = line.find(" -> ");
    const auto restart = arrow == std::string::npos ? std::nullopt : RestartCountdownSeconds(line.substr(arrow + 4));
    if (restart) FRestartEnds = std::chrono::steady_clock::now() + std::chrono::seconds(*restart);
    if (json) std::cerr << SafeText(Port) << ": " << line << std::endl;
    else if (named) std::cout << SafeText(Port) << ": " << SafeText(line) << std::endl;
    else if (arrow == std::string::npos) Notes.push_back(SafeText(Port) + ": " + SafeText(line));
  }
  if (FChild->Running()) return;
  Ended = true;
  if (!FResultSeen) EndedWithoutResult(json);
}

// A run that ended without its result line (killed, crashed, or gone at
// once on a second Ctrl-C before its cancellation was done) is judged by how
// it ended, and recorded here: it wrote its record just before its result.
void TChildRun::EndedWithoutResult(bool json) {
  Exit = FChild->ExitStatus();
  if (Exit == cExitInterrupted) Outcome = TRunOutcome::Cancelled;
  Text = Exit < 0 ? "ended without a result: killed by a signal"
                  : "ended without a result, exit status " + std::to_string(Exit);
  WriteResult(json);
  WriteRecord();
}

// The result line of a run that gave none.
void TChildRun::WriteResult(bool json) {
  if (!json) return;
  std::cout << JsonResult({.Port = Port,
                           .Ms = MsSince(FStart),
                           .Tags = FTags,
                           .Outcome = Outcome,
                           .Error = Error,
                           .Exit = Exit,
                           .Text = Text,
                           .Detail = Detail})
                   .Json()
            << std::endl;
}

void TChildRun::Stop(bool json, const std::string& why) {
  if (Ended) return;
  FChild.reset();  // killed and waited for
  Ended = true;
  Outcome = TRunOutcome::Cancelled;
  Error = cEX_CANCELLED;
  Exit = cExitInterrupted;
  Text = ErrorText(cEX_CANCELLED, Port);
  Detail = why;
  WriteResult(json);
  WriteRecord();
}

// This line, with how the run ended and the module as the copy's events told
// it, stands for the line the copy left of a run that never finished; that
// one goes once this one is in. The marks of other runs are theirs.
void TChildRun::WriteRecord() {
  TRunRecorder recorder(FRecord, "zot-update-cli", FTags);
  recorder.Start(Port);
  if (const std::string failed = recorder.Finish(Outcome, Error, Text, Detail, FModule, *BuiltInCatalogue(), -1);
      !failed.empty()) {
    std::cerr << "zot-update-cli: the run on " << SafeText(Port) << " was not recorded: " << failed << std::endl;
    return;
  }
  recorder.DropLeftRunOf(Port, std::chrono::floor<std::chrono::seconds>(FBegun));
}

void TChildRun::Interrupt() {
  if (!Ended) FChild->Interrupt();
}
