// A kind-5 update through the real stand-in DFU tool, carried as the
// program's resource, against zot-logger-sim's DFU mode.
#include <gtest/gtest.h>

#include "frontend/uFailureAdvice.h"
#include "frontend/uUpdateProg.h"
#include "tests/support/uEventRecorder.h"
#include "tests/support/uSimProcess.h"
#include "tests/support/uTestCatalogue.h"
#include "worker/uGlobals.h"
#include "worker/uKECommThread.h"

namespace {

// Runs a kind-5 update of a 5000-byte package against the simulator.
std::shared_ptr<TEventRecorder> Kind5Update(const std::vector<std::string>& simOptions) {
  ResetGlobals();
  std::vector<std::string> options{"--module-kind", "5", "--dfu-version", "0x0201"};
  options.insert(options.end(), simOptions.begin(), simOptions.end());
  TSimProcess sim(options);
  EXPECT_TRUE(sim.Ready());
  static const std::vector<uint8_t> package = Kind5TestPackage();
  auto events = std::make_shared<TEventRecorder>();
  TWorkerSeams seams = MachineSeams(events, ProgramResources());
  seams.Catalogue = OneEntryCatalogue(cKind5TestHeader, package);
  TCommThread::Create<TKECommThread>(seams, 0, sim.Path(), nullptr);
  EXPECT_TRUE(events->WaitFinal(std::chrono::seconds(60)));
  return events;
}

TEST(DfuE2e, Kind5UpdateEndsWithTheNewVersionVerified) {
  const auto events = Kind5Update({});
  const auto finals = events->Finals();
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_EQ(finals[0].Code, cEV_DONE);
  EXPECT_EQ(events->ValuesOf(cEV_VERSION).back(), 0x0201);
  EXPECT_EQ(events->ValuesOf(cEV_PROGRESS).back(), 99);
  std::vector<std::string> texts;
  for (const auto& e : events->Events())
    if (e.Code == cEV_TEXT) texts.push_back(e.Text);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "complete");
  EXPECT_EQ(texts[texts.size() - 2], "Device programmed.");
}

}  // namespace

namespace {

// The module's state follows what the tool reported, and the check after
// the restart that finds the old version says the old firmware runs: never
// "written" for a transfer that did not take.
TEST(DfuE2e, AToolThatDidNotGetThroughLeavesTheModuleAsItWas) {
  const struct {
    const char* Fault;
    TModuleState Module;
    const char* Advice;
  } cases[] = {
      // Refused at its end: the whole package went over, and did not take.
      {"dfu-bad-package", TModuleState::Untouched, "The module kept its old firmware."},
      // Never answered: not a byte of the package was taken.
      {"dfu-silent", TModuleState::BootloaderStarted, "Nothing was written: the module keeps its old firmware."},
  };
  for (const auto& c : cases) {
    const auto events = Kind5Update({"--fault", c.Fault});
    const auto finals = events->Finals();
    ASSERT_EQ(finals.size(), 1u) << c.Fault;
    EXPECT_EQ(finals[0].Code, cEV_ERROR) << c.Fault;
    EXPECT_EQ(finals[0].Value, 45) << c.Fault;
    EXPECT_EQ(finals[0].Module, c.Module) << c.Fault;
    const std::string next =
        FailureAdvice(45, finals[0].Module, finals[0].Step.Name(), finals[0].Text, "", TLineKind::Local).NextStep;
    EXPECT_EQ(next.rfind(c.Advice, 0), 0u) << c.Fault << ": " << next;
    bool toldWhy = false;
    for (const auto& e : events->Events()) toldWhy |= e.Code == cEV_TEXT && e.Text.find("Error:") == 0;
    EXPECT_TRUE(toldWhy) << c.Fault << ": the tool's own failure line is reported";
  }
}

}  // namespace
