// The worker spine on the in-process simulated logger and virtual time.
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/support/uWorkerFixture.h"
#include "worker/uConvert1V0.h"
#include "worker/uExceptions1V0.h"

namespace {

using TBytes = std::vector<uint8_t>;

class CommThread : public WorkerFixture {};

// The two zero frames are the wake-up, sent before the script's first command. In a command frame
// the first byte is the command number with the top bit set, so 3 becomes 0x83; six data bytes
// follow, zero when none are given, and the last is a check byte that changes with the data.
TEST_F(CommThread, WakesTheLoggerAndSendsCommandFrames) {
  RunScript([](TScriptedWorker& w) {
    w.SendCommand(true, 1);
    w.SendCommand(true, 3, {0x30, 0, 0, 0, 0, 0});
    w.SendCommand(true, 3, {0x30, 1, 0, 0, 0, 0});
    w.SendCommand(true, 3, {0x30, 2, 0, 0, 0, 0});
  });
  ExpectEnd(cEV_DONE, cCmd);
  const std::vector<TBytes> expected = {
      {0, 0, 0, 0, 0, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0, 0},
      {0x81, 0, 0, 0, 0, 0, 0, 0xAA},
      {0x83, 0x30, 0, 0, 0, 0, 0, 0x3D},
      {0x83, 0x30, 1, 0, 0, 0, 0, 0xF0},
      {0x83, 0x30, 2, 0, 0, 0, 0, 0xBE},
  };
  EXPECT_EQ(Ports->Writes, expected);
  EXPECT_EQ(Ports->OpenBauds, std::vector<int>{9600});
}

TEST_F(CommThread, WakeUpFramesAre100msApart) {
  uint32_t runStart = 0;
  const uint32_t created = Clock->TickCount();
  RunScript([&](TScriptedWorker& w) { runStart = w.Tick(); });
  EXPECT_EQ(runStart - created, 200u);  // two wake-ups, each followed by 100 ms
}

TEST_F(CommThread, IdentifyReplyIsReadHighByteFirst) {
  TBytes reply;
  RunScript([&](TScriptedWorker& w) {
    w.SendCommand(true, 1);
    // Copied inside the script, since only there is the worker at hand.
    reply.assign(w.RxBuffer().begin(), w.RxBuffer().begin() + 8);
  });
  // 0x66 and 0x17 make 102 * 256 + 23 = 26135; read low byte first they would give another class.
  EXPECT_EQ(MakeWord(reply[2], reply[3]), 26135);
  EXPECT_EQ(MakeWord(reply[4], reply[5]), 0x0205);
}

TEST_F(CommThread, SilentLoggerFailsAfterFiveAttemptsAndFourPauses) {
  TSimConfig config;
  config.Silent = cAlways;
  UseDevice(config);
  uint32_t before = 0;
  RunScript([&](TScriptedWorker& w) {
    // Taken after the wake-up, so its 200 ms stay out of the sum.
    before = w.Tick();
    w.SendCommand(true, 1);
  });
  ExpectEnd(cEV_REPEAT, cCmd);  // never cEV_ERROR 30
  // 1040 ms of attempts and 400 ms of pauses make 1440 ms; no pause follows the last attempt.
  EXPECT_EQ(Clock->TickCount() - before, 5 * 208u + 4 * 100u);
  EXPECT_EQ(Ports->Writes.size(), 2u + 5u);
}

TEST_F(CommThread, CancelIsSeenBeforeTheFirstAttemptAndNothingIsWritten) {
  RunScript([](TScriptedWorker& w) {
    // Set once the wake-up is over, so the command itself must notice it.
    CancelRequested = true;
    w.SendCommand(true, 1);
  });
  ExpectEnd(cEV_ERROR, cEX_CANCELLED);
  EXPECT_EQ(Ports->Writes.size(), 2u);  // the wake-up frames only
}

struct TReplyFaultCase {
  const char* Name;
  TSimConfig Config;
  int FinalCode;
  int32_t FinalValue;
  // Counts command frames only; the two wake-up frames are taken off before comparing.
  std::size_t CommandWrites;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const TReplyFaultCase& c, std::ostream* os) { *os << c.Name; }

// Starts from the default configuration, so a case states only its faults. A plain function
// pointer takes only lambdas that capture nothing.
TSimConfig With(void (*change)(TSimConfig&)) {
  TSimConfig config;
  change(config);
  return config;
}

class ReplyFaults : public WorkerFixture, public ::testing::WithParamInterface<TReplyFaultCase> {};

TEST_P(ReplyFaults, EndTheRunAsTheRulesSay) {
  UseDevice(GetParam().Config);
  RunScript([](TScriptedWorker& w) { w.SendCommand(true, 1); });
  ExpectEnd(GetParam().FinalCode, GetParam().FinalValue);
  EXPECT_EQ(Ports->Writes.size() - 2, GetParam().CommandWrites);
}

// A refusal with a good checksum is final after one frame. With a bad checksum it counts as a
// damaged reply and is retried up to five attempts; two bad replies and a good one take three. The
// last argument makes each Name a test name, so names must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    CommThread, ReplyFaults,
    ::testing::Values(
        TReplyFaultCase{"RefusalWithGoodCrc", With([](TSimConfig& c) { c.Refuse = cAlways; }), cEV_ERROR,
                        cEX_LOGGER_NOT_READY, 1},
        TReplyFaultCase{"RefusalWithBadCrcIsRetried",
                        With([](TSimConfig& c) { c.Refuse = cAlways, c.BadCrc = cAlways; }), cEV_REPEAT,
                        7, 5},
        TReplyFaultCase{"SevenByteReplyIsRetried", With([](TSimConfig& c) { c.ShortReplies = cAlways; }),
                        cEV_REPEAT, 7, 5},
        TReplyFaultCase{"TwoBadRepliesThenGood", With([](TSimConfig& c) { c.BadCrc = TFaultTimes{2}; }),
                        cEV_DONE, 7, 3}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(CommThread, PortThatCannotBeOpenedPostsOnlyError10) {
  RunScript([](TScriptedWorker&) { FAIL() << "the run must not start"; }, "no-such-port");
  // The failed opening must post its one error and nothing before it.
  EXPECT_EQ(Events->Events().size(), 1u);
  ExpectEnd(cEV_ERROR, cEX_PORT_NOT_READY);
}

TEST_F(CommThread, ExceptionOfAnotherKindBecomesError0WithThePortClosed) {
  bool wasOpen = false;
  RunScript([&](TScriptedWorker&) {
    // Proves that the port was open at the throw, so the case does not pass with a port that was
    // never opened.
    wasOpen = Ports->IsOpen();
    throw std::runtime_error("disk full");
  });
  EXPECT_TRUE(wasOpen);
  ExpectEnd(cEV_ERROR, 0);
}

TEST_F(CommThread, ReopenToARefusedRateRaisesPortNotReadyWithThePortClosed) {
  Ports->RefusedBauds = {57600};
  RunScript([](TScriptedWorker& w) { w.ReopenPort(57600); });
  ExpectEnd(cEV_ERROR, cEX_PORT_NOT_READY);
  // A refused rate is listed too: the list holds attempts to open, not successes.
  EXPECT_EQ(Ports->OpenBauds, (std::vector<int>{9600, 57600}));
}

TEST_F(CommThread, ClosePortTwiceIsHarmless) {
  RunScript([](TScriptedWorker& w) {
    w.ClosePort();
    w.ClosePort();
  });
  ExpectEnd(cEV_DONE, cCmd);
}

// Full progress is 99, and fractions are cut: 99 * 1 / 2 gives 49. Each value is compared with the
// last one posted, not with the highest, so a fall to 0 is posted and the next 99 is posted again.
TEST_F(CommThread, ReportProgressPostsScaledPercentOnlyWhenItChanges) {
  RunScript([](TScriptedWorker& w) {
    w.ReportProgress(5, 0);        // no total: 0, the starting value, posts nothing
    w.ReportProgress(1, 2);        // 49
    w.ReportProgress(1, 2);        // again 49: nothing
    w.ReportProgress(7, 7);        // 99
    w.ReportProgress(9, 7);        // above: clamped to 99, nothing
    w.ReportProgress(-3, 7);       // below: clamped to 0
    w.ReportProgress(1LL << 40, 1LL << 40);  // no overflow: 99
  });
  EXPECT_EQ(Events->ValuesOf(cEV_PROGRESS), (std::vector<int32_t>{49, 99, 0, 99}));
}

}  // namespace
