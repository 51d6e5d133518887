// What an unlucky or hostile environment does to a run, end to end with the
// real programs: a second updater, a killed one, signals, outside files.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <regex>
#include <thread>

#include "tests/support/uProcess.h"
#include "tests/support/uSimProcess.h"

namespace {

const std::vector<std::string> cDfuSim = {"--module-kind", "5", "--dfu-version", "0x0201"};

std::vector<std::string> Cli(const std::string& port, std::vector<std::string> extra = {}) {
  std::vector<std::string> args{BuiltProgram("cli/zot-update-cli"), "--port", port, "--yes"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

std::vector<std::string> DfuCli(const std::string& port, std::vector<std::string> extra = {}) {
  auto args = Cli(port, std::move(extra));
  args[0] = BuiltProgram("tests/zot-update-cli-kind5");
  return args;
}

// The texts of the cEV_TEXT events in JSON output, in order.
std::vector<std::string> JsonTexts(const std::string& out) {
  std::vector<std::string> texts;
  const std::regex text(R"re("event": "cEV_TEXT", "code": 100, "value": 0, "text": "([^"]*)")re");
  for (std::sregex_iterator it(out.begin(), out.end(), text), end; it != end; ++it) texts.push_back((*it)[1]);
  return texts;
}

TEST(RunSafety, DfuToolLinesReachReportAndJsonCompleteAndInOrder) {
  TSimProcess sim(cDfuSim);
  ASSERT_TRUE(sim.Ready());
  const auto run = RunProgram(DfuCli(sim.Path(), {"--json"}));
  ASSERT_EQ(run.Exit, 0) << run.Err;
  const auto texts = JsonTexts(run.Out);
  ASSERT_EQ(texts.size(), 4u) << run.Out;
  EXPECT_EQ(texts[0].rfind("Package ", 0), 0u) << texts[0];
  EXPECT_EQ(texts[1], "Connected to " + sim.Path());
  EXPECT_EQ(texts[2], "Device programmed.");
  EXPECT_EQ(texts[3], "complete");
  // The report on standard error shows the same lines in the same order.
  std::size_t at = 0;
  for (const auto& line : texts) {
    at = run.Err.find("-> " + line + "\n", at);
    EXPECT_NE(at, std::string::npos) << line << " missing or out of order in\n" << run.Err;
  }
}

TEST(RunSafety, SecondUpdaterWhileTheToolHasThePortGets10AndTheFirstSucceeds) {
  TSimProcess sim(cDfuSim);
  ASSERT_TRUE(sim.Ready());
  TRunningProgram first(DfuCli(sim.Path()));
  // The line is handed to the module and the port closed for the tool.
  ASSERT_TRUE(first.WaitForOutput("-> Update WLAN", 20000));
  const auto second = RunProgram(Cli(sim.Path(), {"--json"}), 30);
  EXPECT_EQ(second.Exit, 10) << second.Err;
  EXPECT_NE(second.Out.find("another update is running on it"), std::string::npos) << second.Out;
  const auto result = first.Wait(60);
  EXPECT_EQ(result.Exit, 0) << result.Out;
}

TEST(RunSafety, KilledUpdaterLeavesTheLineShareable) {
  TSimProcess sim({"--fault", "silent"});
  ASSERT_TRUE(sim.Ready());
  TRunningProgram updater(Cli(sim.Path()));
  ASSERT_TRUE(updater.WaitForOutput("-> Start at serial port", 5000));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!IsExclusive(sim.Path()) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(IsExclusive(sim.Path()));
  updater.Signal(SIGKILL);
  EXPECT_EQ(updater.Wait(5).Signal, SIGKILL);
  const auto cleared = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (IsExclusive(sim.Path()) && std::chrono::steady_clock::now() < cleared)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(IsExclusive(sim.Path())) << "a rerun by a normal user would find the port busy";
  EXPECT_TRUE(PortIsFree(sim.Path()));
}

}  // namespace
