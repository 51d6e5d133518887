// One run as both front ends run it, on the virtual clock: what the view is
// handed for each outcome, the restarts, and the one record a run leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/uEventTexts.h"
#include "frontend/uFailureAdvice.h"
#include "frontend/uRunSession.h"
#include "tests/support/uTestFolder.h"
#include "tests/support/uVirtualClock.h"
#include "frontend/uRunControl.h"
#include "worker/uCommThread.h"
#include "worker/uExceptions1V0.h"
#include "worker/uGlobals.h"

namespace fs = std::filesystem;

namespace {

struct TStart {
  int32_t Cmd;
  std::string Port;
};
std::vector<TStart> Starts;
std::shared_ptr<TRunLease> LastLease;

void FakeWorker(const TWorkerSeams&, int32_t cmd, const std::string& port, std::shared_ptr<TRunLease> lease) {
  Starts.push_back({cmd, port});
  LastLease = std::move(lease);
}

// A claim that tells whether it is still held.
class TWatchedClaim final : public TPortClaim {
public:
  explicit TWatchedClaim(bool& held) : TPortClaim("device"), FHeld(held) { FHeld = true; }
  ~TWatchedClaim() override { FHeld = false; }

private:
  bool& FHeld;
};

class RunSession : public ::testing::Test {
protected:
  void SetUp() override {
    ResetGlobals();
    Starts.clear();
    CommThreadClass = &FakeWorker;
    FDir = TestFolder("run-session");
    fs::remove_all(FDir);
    TWorkerSeams seams;
    seams.Clock = Clock;
    seams.Catalogue = BuiltInCatalogue();
    TRunView view;
    view.Starting = [this](int attempt) { Shown.push_back("starting " + std::to_string(attempt)); };
    view.Report = [this](const std::string& text, std::time_t, TReportKind kind) {
      Shown.push_back((kind == TReportKind::Device ? "device: " : "report: ") + text);
    };
    view.Status = [this](const std::string& text) { Shown.push_back("status: " + text); };
    view.Progress = [this](int32_t percent) { Shown.push_back("progress: " + std::to_string(percent)); };
    view.Detail = [this](const std::string& detail) { Shown.push_back("detail: " + detail); };
    view.Event = [this](const TWorkerEvent& event, const std::optional<std::string>&) {
      EventsShown.push_back(event.Code);
    };
    view.Ending = [this] { RecordsWhenEnding.push_back(Records().size()); };
    view.Finished = [this](const TRunResult& result) { Results.push_back(result); };
    Session = std::make_unique<TRunSession>(seams, TRunRecorder(FDir / "runs.jsonl", "test"), view);
  }
  void TearDown() override {
    Session.reset();  // a run it did not finish lets its files go
    fs::remove_all(FDir);
    LastLease.reset();
    CommThreadClass = nullptr;
    ResetGlobals();
  }

  // The run's records as their "result" and "error" fields.
  std::vector<std::string> Records() const {
    std::ifstream in(FDir / "runs.jsonl");
    std::vector<std::string> records;
    for (std::string line; std::getline(in, line);) {
      const auto result = line.find("\"result\": ");
      records.push_back(line.substr(result, line.find(", \"text\"") - result));
    }
    return records;
  }

  std::shared_ptr<TVirtualClock> Clock = std::make_shared<TVirtualClock>();
  std::unique_ptr<TRunSession> Session;
  std::vector<std::string> Shown;
  std::vector<int> EventsShown;  // their codes
  std::vector<TRunResult> Results;
  std::vector<std::size_t> RecordsWhenEnding;
  fs::path FDir;
};

TEST_F(RunSession, ASuccessfulRunShowsItsStepsAndEndsWithOneRecord) {
  Session->Start("ttyUSB0");
  SelectedFirmware = 1;
  EXPECT_FALSE(Session->OnEvent({cEV_PROGRESS, 50}));
  EXPECT_FALSE(Session->OnEvent({cEV_TEXT, 0, "tool says"}));
  EXPECT_FALSE(Session->OnEvent({cEV_UPDATE, 0}));
  EXPECT_TRUE(Session->OnEvent({cEV_DONE, 0}));
  const std::string done = "Update WLAN LM-153 V1.10 succesfully completed.";
  EXPECT_EQ(Shown, (std::vector<std::string>{
                       "starting 1", "report: Start at serial port \"ttyUSB0\"",
                       "status: Start at serial port \"ttyUSB0\"",
                       "report: Progress 50%", "progress: 50", "device: tool says",
                       "report: Update WLAN LM-153 V1.10, NINA W1 UART, BL4.0",
                       "status: Update WLAN LM-153 V1.10, NINA W1 UART, BL4.0", "report: " + done, "status: " + done}));
  ASSERT_EQ(Results.size(), 1u);
  EXPECT_EQ(Results[0].Result, TRunOutcome::Written);
  EXPECT_EQ(Results[0].Text, done);
  EXPECT_EQ(Results[0].NotRecorded, "");
  ASSERT_EQ(Starts.size(), 1u);
  EXPECT_EQ(Starts[0].Cmd, 0);
  EXPECT_EQ(Starts[0].Port, "ttyUSB0");
  EXPECT_EQ(Records(), (std::vector<std::string>{R"("result": "done", "error": 0)"}));
  EXPECT_EQ(RecordsWhenEnding, std::vector<std::size_t>{0}) << "the end is told before the record is written";
}

// The final event of a run whose port's name led to another device.
TWorkerEvent Replaced(TWorkerEvent event) {
  event.DeviceReplaced = true;
  return event;
}

// A failure hands over where the run stopped, then reports its cause in
// plain words and the next step before the final text. What the worker told
// a person (a held port, a lost line) is the cause; the port's trouble is
// described when the worker could not say it.
TEST_F(RunSession, EachFailureReportsItsCauseAndNextStep) {
  const struct {
    TWorkerEvent Event;
    std::string Cause;   // the advice's, in plain words
    std::string Detail;  // of the result: where and why
  } cases[] = {
      {{cEV_ERROR, cEX_PORT_NOT_READY, "held by another", {TRunStepKind::Port}}, "held by another",
       "port: held by another"},
      {{cEV_ERROR, cEX_PORT_NOT_READY, "", {TRunStepKind::Port}}, "no device here", "port: no device here"},
      {{cEV_ERROR, cEX_PORT_IO, "the line went away", {TRunStepKind::Block, 3, 473}},
       "Reading or writing the serial port failed at block 3 of 473: the line went away.",
       "block 3 of 473: the line went away"},
      {Replaced({cEV_ERROR, cEX_PORT_IO, DeviceReplacedText("COM7"), {TRunStepKind::RestartWait}}), DeviceReplacedText("COM7"),
       "restart wait: " + DeviceReplacedText("COM7")},
      {{cEV_ERROR, 0, "resource missing", {TRunStepKind::DfuTool}}, "resource missing", "DFU tool: resource missing"},
      {{cEV_ERROR, cEX_KE_REJECT, "status 12; 10 expected", {TRunStepKind::Begin}},
       "The module bootloader refused at begin: status 12; 10 expected.", "begin: status 12; 10 expected"},
      {{cEV_ERROR, cEX_CANCELLED, "", {TRunStepKind::RestartWait}}, "The update was cancelled at restart wait.",
       "restart wait"},
  };
  Session->DescribePort = [](const std::string&) { return std::string("no device here"); };
  for (const auto& c : cases) {
    Shown.clear();
    Results.clear();
    Session->Start("COM7");
    Shown.clear();
    EXPECT_TRUE(Session->OnEvent(c.Event));
    ASSERT_EQ(Results.size(), 1u);
    const std::string text = Results[0].Text;
    EXPECT_EQ(Results[0].Advice.Cause, c.Cause);
    EXPECT_FALSE(Results[0].Advice.NextStep.empty());
    EXPECT_EQ(Shown, (std::vector<std::string>{"detail: " + c.Detail, "report: " + c.Cause,
                                               "report: " + Results[0].Advice.NextStep, "report: " + text,
                                               "status: " + text}))
        << c.Detail;
    EXPECT_EQ(Results[0].Result, c.Event.Value == cEX_CANCELLED ? TRunOutcome::Cancelled : TRunOutcome::Failed);
    EXPECT_EQ(Results[0].Error, c.Event.Value);
    EXPECT_EQ(Results[0].Detail, c.Detail);
  }
  EXPECT_EQ(Records().size(), std::size(cases));
}

TEST_F(RunSession, ALoggerThatStoppedAnsweringIsStartedAgainAfterTheWait) {
  Session->Start("ttyUSB0");
  const uint64_t before = Clock->Now();
  EXPECT_FALSE(Session->OnEvent({cEV_REPEAT, 7, "no valid reply", {TRunStepKind::LoggerIdentification}}));
  EXPECT_EQ(Clock->Now() - before, cRepeatWaitMs);
  ASSERT_EQ(Starts.size(), 2u);
  EXPECT_EQ(Starts[1].Cmd, 7);
  EXPECT_TRUE(Session->OnEvent({cEV_DONE, 0}));
  EXPECT_EQ(Records().size(), 1u) << "a repeat belongs to its run";
}

TEST_F(RunSession, ACancelDuringTheRepeatWaitCarriesOver) {
  Session->Start("ttyUSB0");
  Clock->OnSleep = [](uint32_t) { CancelRequested = true; };
  Session->OnEvent({cEV_REPEAT, 0});
  EXPECT_EQ(Starts.size(), 2u);
  EXPECT_TRUE(CancelRequested);
}

// Each start after the logger kept silent is shown with its number; a
// person who then cancels hears of the silence and what to check, as a run
// whose restarts ran out does.
TEST_F(RunSession, ACancelAfterRestartsSaysTheLoggerDidNotAnswer) {
  Session->Start("ttyUSB0");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(Session->OnEvent({cEV_REPEAT, 0}));
  std::vector<std::string> starts;
  for (const auto& shown : Shown)
    if (shown.rfind("starting ", 0) == 0) starts.push_back(shown);
  EXPECT_EQ(starts, (std::vector<std::string>{"starting 1", "starting 2", "starting 3", "starting 4"}));
  EXPECT_TRUE(Session->OnEvent({cEV_ERROR, cEX_CANCELLED, "", {TRunStepKind::WakeUp}}));
  ASSERT_EQ(Results.size(), 1u);
  EXPECT_EQ(Results[0].Text, "Process cancelled!");
  EXPECT_EQ(Results[0].Advice.Cause, "The update was cancelled after the logger had not answered 3 times.");
  const std::string silent =
      FailureAdvice(cEX_NO_ANSWER, TModuleState::Untouched, "", "", "", TLineKind::Local).NextStep;
  EXPECT_NE(silent.find("Check the cable"), std::string::npos) << silent;
  EXPECT_EQ(Results[0].Advice.NextStep, silent);

  // Cancelled on the first attempt: nothing was silent yet.
  Results.clear();
  Session->Start("ttyUSB0");
  EXPECT_TRUE(Session->OnEvent({cEV_ERROR, cEX_CANCELLED, "", {TRunStepKind::WakeUp}}));
  EXPECT_EQ(Results[0].Advice.Cause, "The update was cancelled at wake-up.");
}

TEST_F(RunSession, RestartsEndWhenUsedUpOrInterrupted) {
  Session->MaxRepeats = 1;
  Session->Start("ttyUSB0");
  EXPECT_FALSE(Session->OnEvent({cEV_REPEAT, 0}));
  EXPECT_TRUE(Session->OnEvent({cEV_REPEAT, 0, "no valid reply", {TRunStepKind::LoggerIdentification}}));
  ASSERT_EQ(Results.size(), 1u);
  EXPECT_EQ(Results[0].Error, cEX_NO_ANSWER);
  EXPECT_EQ(Results[0].Text, "Aborted because the logger does not answer!");
  EXPECT_EQ(Results[0].Detail, "logger identification: no valid reply");
  EXPECT_EQ(Results[0].Result, TRunOutcome::Failed);
  EXPECT_EQ(Starts.size(), 2u);
  // The repeat is told where one follows: in the report and the status of
  // the first attempt, not before the cause.
  const auto toldRepeats = [this] {
    return std::count_if(Shown.begin(), Shown.end(),
                         [](const std::string& s) { return s.find(cRepeatText) != std::string::npos; });
  };
  EXPECT_EQ(toldRepeats(), 2);
  EXPECT_EQ(std::count(EventsShown.begin(), EventsShown.end(), cEV_REPEAT), 1);

  Session->MaxRepeats.reset();
  Session->Interrupted = [] { return true; };
  Session->Start("ttyUSB0");
  EXPECT_TRUE(Session->OnEvent({cEV_REPEAT, 0}));
  EXPECT_EQ(Starts.size(), 3u) << "an interrupted run was started again";
  ASSERT_EQ(Results.size(), 2u);
  EXPECT_EQ(Results[1].Error, cEX_NO_ANSWER);
  EXPECT_EQ(Results[1].Result, TRunOutcome::Cancelled) << "the person stopped it, silent as the logger was";
  EXPECT_EQ(toldRepeats(), 2);
  EXPECT_EQ(std::count(EventsShown.begin(), EventsShown.end(), cEV_REPEAT), 1);
  EXPECT_EQ(Records().size(), 2u);
}

// A port that did not open is looked up as others find it: this run's own
// claim is let go first, so that it never blames this run.
TEST_F(RunSession, AFailedOpenIsLookedUpOnceTheRunsOwnClaimIsLetGo) {
  bool held = false;
  Session->DescribePort = [&](const std::string&) {
    return std::string(held ? "held by another update" : "nothing holds it");
  };
  Session->Start("ttyUSB0");
  ASSERT_TRUE(LastLease);
  LastLease->Claim = std::make_unique<TWatchedClaim>(held);
  LastLease.reset();  // the worker has ended
  EXPECT_TRUE(Session->OnEvent({cEV_ERROR, cEX_PORT_NOT_READY, "", {TRunStepKind::Verification}}));
  ASSERT_EQ(Results.size(), 1u);
  EXPECT_NE(Results[0].Detail.find("nothing holds it"), std::string::npos) << Results[0].Detail;
}

}  // namespace
