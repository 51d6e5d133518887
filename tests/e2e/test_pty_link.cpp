// The worker and the real serial layer against zot-logger-sim on a pseudo-terminal.
#include <gtest/gtest.h>

#include "platform/uSerialPort.h"
#include "tests/support/uEventRecorder.h"
#include "tests/support/uSimProcess.h"
#include "worker/uCommThread.h"
#include "worker/uConvert1V0.h"
#include "worker/uGlobals.h"

namespace {

// Identifies the logger and posts what it read, as the update run does.
class TIdentifyWorker final : public TCommThread {
public:
  using TCommThread::TCommThread;

protected:
  void RunUpdate() override {
    Pause(2000);
    SendCommand(true, 1);
    // The reply stays in FRxBuffer only until the next SendCommand, so class and version are
    // posted before the second command goes out.
    Post(cEV_CLASS, MakeWord(FRxBuffer[2], FRxBuffer[3]));
    Post(cEV_VERSION, MakeWord(FRxBuffer[4], FRxBuffer[5]));
    SendCommand(true, 3, {0x30, 2, 0, 0, 0, 0});
    // The indexes run downwards here, 2 then 1, where the class above takes 2 then 3: this reply
    // carries its word in the opposite byte order.
    Post(cEV_UPDATE_CLASS, MakeWord(FRxBuffer[2], FRxBuffer[1]));
  }
};

TEST(PtyLink, WorkerIdentifiesTheSimulatedLoggerInOrder) {
  ResetGlobals();
  TSimProcess sim({});
  ASSERT_TRUE(sim.Ready());
  auto events = std::make_shared<TEventRecorder>();
  TCommThread::Create<TIdentifyWorker>(MachineSeams(events, nullptr), 3, sim.Path(), nullptr);
  // The worker runs on its own thread, so the list is compared only once the final event is in.
  ASSERT_TRUE(events->WaitFinal());
  // 26135 is 0x6617 and 26153 is 0x6629. With its bytes swapped the first would read 0x1766, or
  // 5990, so a wrong byte order fails the comparison. RunUpdate doesn't post cEV_DONE itself; it
  // must still come last.
  const std::vector<TWorkerEvent> expected = {
      {cEV_CLASS, 26135, ""}, {cEV_VERSION, 0x0205, ""}, {cEV_UPDATE_CLASS, 26153, ""}, {cEV_DONE, 3, ""}};
  EXPECT_EQ(events->Events(), expected);
}

TEST(PtyLink, ClaimKeepsASecondUpdaterOutWhileTheLineIsClosedToo) {
  TSimProcess sim({});
  ASSERT_TRUE(sim.Ready());
  auto ports = SystemSerialPorts();
  TClaimRefusal refusal;
  TOpenFailure failure;
  auto claim = ports->Claim(sim.Path(), refusal);
  ASSERT_TRUE(claim);
  auto line = OpenLeasedLine(*ports, sim.Path(), *claim, 9600, failure);
  ASSERT_TRUE(line);
  // This second claim comes from the same process as the first, so the refusal must not depend on
  // the two having different process ids.
  EXPECT_FALSE(ports->Claim(sim.Path(), refusal));
  EXPECT_TRUE(refusal.HeldByAnother);
  EXPECT_NE(refusal.Why.find("another update is running on it"), std::string::npos) << refusal.Why;
  line.reset();  // the DFU tool's turn: the line is closed, the claim holds
  EXPECT_FALSE(ports->Claim(sim.Path(), refusal));
  EXPECT_TRUE(refusal.HeldByAnother);
  EXPECT_NE(refusal.Why.find("another update is running on it"), std::string::npos) << refusal.Why;
  claim.reset();
  EXPECT_TRUE(PortIsFree(sim.Path())) << "releasing the claim must free the port at once";
}

TEST(PtyLink, AFailedSecondUpdaterLeavesTheFirstOnesExclusiveMode) {
  TSimProcess sim({});
  ASSERT_TRUE(sim.Ready());
  auto ports = SystemSerialPorts();
  TClaimRefusal refusal;
  TOpenFailure failure;
  auto claim = ports->Claim(sim.Path(), refusal);
  ASSERT_TRUE(claim);
  auto line = OpenLeasedLine(*ports, sim.Path(), *claim, 9600, failure);
  ASSERT_TRUE(line);
  // Without this check, the one after the refused claim could not tell a mode that was kept from
  // one that was never set.
  ASSERT_TRUE(IsExclusive(sim.Path()));
  EXPECT_FALSE(ports->Claim(sim.Path(), refusal));
  EXPECT_TRUE(IsExclusive(sim.Path())) << "the second updater cleared the first one's exclusive mode";
  // The claim is still held here, which shows that exclusive mode goes with the open line and not
  // with the claim.
  line.reset();
  EXPECT_FALSE(IsExclusive(sim.Path())) << "the line that set exclusive mode clears it";
}

TEST(PtyLink, MissingPortAndUnsupportedRateGiveNoLine) {
  TSimProcess sim({});
  ASSERT_TRUE(sim.Ready());
  auto ports = SystemSerialPorts();
  std::string why;
  EXPECT_FALSE(ports->Open("/nonexistent/ttyNONE", why));
  auto line = ports->Open(sim.Path(), why);
  ASSERT_TRUE(line);
  EXPECT_FALSE(line->Configure(12345, why));
  // A refused Configure leaves the line object in place, and it must be let go before the port can
  // count as free.
  line.reset();
  EXPECT_TRUE(PortIsFree(sim.Path())) << "a refused rate must leave nothing open";
}

TEST(PtyLink, ReadFromASilentLineReturnsAfterAbout208ms) {
  TSimProcess sim({"--fault", "silent"});
  ASSERT_TRUE(sim.Ready());
  std::string why;
  auto line = SystemSerialPorts()->Open(sim.Path(), why);
  ASSERT_TRUE(line && line->Configure(9600, why));
  uint8_t buffer[8];
  // A start value that no read of 8 bytes can give: the 0 expected below must have been written by
  // Read.
  std::size_t got = 99;
  const auto start = std::chrono::steady_clock::now();
  // Silence is no failure: Read returns true and tells of the timeout only by a count of 0.
  EXPECT_TRUE(line->Read(buffer, 8, got));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(got, 0u);
  // Only the lower bound is checked, so a busy machine that wakes late does not fail the test.
  EXPECT_GE(waited, std::chrono::milliseconds(200));
}

}  // namespace
