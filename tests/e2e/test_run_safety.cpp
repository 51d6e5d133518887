// What an unlucky or hostile environment does to a run, end to end with the
// real programs: a second updater, a killed one, signals, outside files.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>

#include "platform/posix/uFd.h"

#include "tests/support/uJsonContract.h"
#include "tests/support/uProcess.h"
#include "tests/support/uRunRecords.h"
#include "tests/support/uSimProcess.h"
#include "tests/support/uTestFolder.h"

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
  for (const auto& event : OfType(JsonLines(out), "event"))
    if (event["event"] == "cEV_TEXT") texts.push_back(event["text"]);
  return texts;
}

TEST(RunSafety, DfuToolLinesReachReportAndJsonCompleteAndInOrder) {
  TSimProcess sim(cDfuSim);
  ASSERT_TRUE(sim.Ready());
  const auto run = RunProgram(DfuCli(sim.Path(), {"--json"}));
  ASSERT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(JsonContractProblems(run.Out), "");
  const auto texts = JsonTexts(run.Out);
  ASSERT_EQ(texts.size(), 4u) << run.Out;
  EXPECT_EQ(texts[0].rfind("Package ", 0), 0u) << texts[0];
  // The tool opens the device the run holds, not the name it was given.
  EXPECT_TRUE(std::regex_match(texts[1], std::regex("Connected to /proc/[0-9]+/fd/[0-9]+"))) << texts[1];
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
  EXPECT_EQ(JsonContractProblems(second.Out), "");
  EXPECT_NE(second.Out.find("another update is running on it"), std::string::npos) << second.Out;
  // The first update is named as the program that holds the port.
  EXPECT_NE(second.Out.find("zot-update-cli- (pid " + std::to_string(first.Pid()) + ")"),
            std::string::npos)
      << second.Out;
  // The first run is writing the module: the second says to wait for it,
  // never that the module kept its firmware.
  const auto results = OfType(JsonLines(second.Out), "result");
  ASSERT_EQ(results.size(), 1u) << second.Out;
  EXPECT_EQ(results[0]["module_state"], "held_by_another") << results[0];
  const std::string next = results[0]["next_step"];
  EXPECT_EQ(next.rfind("If another update is running on this port, wait for it to end", 0), 0u) << next;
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

// A whole update whose output is cut off mid-flash, as by "| head -40".
TEST(RunSafety, AClosedOutputPipeDoesNotEndTheRun) {
  TSimProcess sim({});
  ASSERT_TRUE(sim.Ready());
  TRunningProgram updater(Cli(sim.Path()), {}, true);
  const auto lines = updater.ReadLinesAndClose(40);
  ASSERT_EQ(lines.size(), 40u);
  EXPECT_NE(lines.back().find("-> Progress"), std::string::npos) << "closed before the flash: " << lines.back();
  const auto result = updater.Wait(120);
  EXPECT_EQ(result.Signal, 0);
  EXPECT_EQ(result.Exit, 0) << "the update was not verified";
}

struct TSignalCase {
  const char* Name;
  int Signal;
  int Exit;
  const char* LastLine;
  const char* Result;  // of the run's record
  int Error;
};

void PrintTo(const TSignalCase& c, std::ostream* os) { *os << c.Name; }

class SignalMidFlash : public ::testing::TestWithParam<TSignalCase> {};

TEST_P(SignalMidFlash, EndsTheRunAsItsOwnResult) {
  const auto& c = GetParam();
  TSimProcess sim({});
  ASSERT_TRUE(sim.Ready());
  const auto records = TestFolder("records-" + std::string(c.Name));
  std::filesystem::remove_all(records);
  TRunningProgram updater(Cli(sim.Path(), {"--record", (records / "runs.jsonl").string()}));
  ASSERT_TRUE(updater.WaitForOutput("-> Progress 30%", 30000));
  updater.Signal(c.Signal);
  const auto result = updater.Wait(120);
  EXPECT_EQ(result.Signal, 0);
  EXPECT_EQ(result.Exit, c.Exit);
  ASSERT_FALSE(result.OutLines().empty());
  EXPECT_EQ(result.OutLines().back(), c.LastLine);
  EXPECT_TRUE(PortIsFree(sim.Path()));
  EXPECT_TRUE(HoldsOneRecord(records / "runs.jsonl", c.Result, c.Error));
  std::filesystem::remove_all(records);
}

INSTANTIATE_TEST_SUITE_P(
    RunSafety, SignalMidFlash,
    ::testing::Values(TSignalCase{"Terminate", SIGTERM, 130, "Process cancelled!", "error", 20},
                      TSignalCase{"Quit", SIGQUIT, 130, "Process cancelled!", "error", 20},
                      TSignalCase{"HangUp", SIGHUP, 0, "Update WLAN LM-153 V1.10 succesfully completed.", "done", 0}),
    [](const auto& info) { return std::string(info.param.Name); });

// A run killed during the write leaves what was known of it: the next run
// on its record puts it in as a run that did not finish, the module as
// far as it was known (being written), before its own line.
TEST(RunSafety, ARunKilledDuringTheWriteIsRecordedByTheNextRun) {
  TSimProcess sim({});
  ASSERT_TRUE(sim.Ready());
  const auto records = TestFolder("records-killed");
  std::filesystem::remove_all(records);
  const auto record = records / "killed.runs.jsonl";
  TRunningProgram updater(Cli(sim.Path(), {"--record", record.string()}));
  ASSERT_TRUE(updater.WaitForOutput("-> Progress 5%", 30000));
  updater.Signal(SIGKILL);
  EXPECT_EQ(updater.Wait(5).Signal, SIGKILL);
  EXPECT_FALSE(std::filesystem::exists(record)) << "the killed run wrote a line of its own";

  // A record beside it in the folder is another record, even one whose
  // name ends the same way: it gets nothing.
  const auto beside = RunProgram(Cli((records / "gone").string(), {"--record", (records / "runs.jsonl").string()}), 30);
  EXPECT_EQ(beside.Exit, 10) << beside.Out;
  EXPECT_EQ(RecordLines(records / "runs.jsonl").size(), 1u);

  const auto next = RunProgram(Cli((records / "gone").string(), {"--record", record.string()}), 30);
  EXPECT_EQ(next.Exit, 10) << next.Out;
  const auto lines = RecordLines(record);
  ASSERT_EQ(lines.size(), 2u) << next.Err;
  const auto killed = nlohmann::json::parse(lines[0]);
  EXPECT_EQ(killed["outcome"], "interrupted");
  EXPECT_EQ(killed["module_state"], "being_written");
  EXPECT_TRUE(killed["error"].is_null());
  EXPECT_EQ(killed["port"], sim.Path());
  EXPECT_EQ(killed["firmware"]["name"], "WLAN LM-153");
  EXPECT_EQ(killed["module_before"]["version"], 261);
  EXPECT_EQ(nlohmann::json::parse(lines[1])["port"], (records / "gone").string());
  for (const auto& left : std::filesystem::directory_iterator(records / "runs"))
    EXPECT_NE(left.path().extension(), ".unfinished") << left.path();
  std::filesystem::remove_all(records);
}

// The DFU tool waits for a module that never answers.
class ToolRunning : public ::testing::Test {
protected:
  void SetUp() override {
    FTemp = TestFolder("zot-tool-running");
    std::filesystem::remove_all(FTemp);
    std::filesystem::create_directories(FTemp);
    chmod(FTemp.c_str(), 0700);
    auto options = cDfuSim;
    options.insert(options.end(), {"--fault", "dfu-silent"});
    FSim = std::make_unique<TSimProcess>(options);
    ASSERT_TRUE(FSim->Ready());
    FUpdater = StartUpdater();
    ASSERT_TRUE(FUpdater->WaitForOutput("-> Connected to", 20000));
    ASSERT_FALSE(ProcessesMentioning(FTemp.string()).empty()) << "the tool is not running";
  }
  void TearDown() override { std::filesystem::remove_all(FTemp); }

  std::unique_ptr<TRunningProgram> StartUpdater() {
    return std::make_unique<TRunningProgram>(DfuCli(FSim->Path()), std::vector<std::string>{"TMPDIR=" + FTemp.string()});
  }
  bool GoneWithin(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!ProcessesMentioning(FTemp.string()).empty() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ProcessesMentioning(FTemp.string()).empty();
  }

  std::filesystem::path FTemp;
  std::unique_ptr<TSimProcess> FSim;
  std::unique_ptr<TRunningProgram> FUpdater;
};

TEST_F(ToolRunning, ASecondInterruptLeavesNoToolAndNoFolderBehind) {
  FUpdater->Signal(SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  FUpdater->Signal(SIGINT);
  EXPECT_EQ(FUpdater->Wait(5).Exit, 130);
  EXPECT_TRUE(GoneWithin(1000)) << "the DFU tool outlived the updater";
  EXPECT_TRUE(std::filesystem::is_empty(FTemp)) << "the private folder was left behind";
}

// The next start of any run tidies up, also one that fails at once.
TEST_F(ToolRunning, AKilledUpdatersToolDiesAndTheNextStartRemovesItsFolder) {
  FUpdater->Signal(SIGKILL);
  EXPECT_EQ(FUpdater->Wait(5).Signal, SIGKILL);
  EXPECT_TRUE(GoneWithin(1000)) << "the DFU tool outlived the updater";
  ASSERT_FALSE(std::filesystem::is_empty(FTemp));
  const auto next = RunProgram(Cli("/dev/zot-no-such-port", {"--no-record"}), 20, {"TMPDIR=" + FTemp.string()});
  EXPECT_EQ(next.Exit, 10);
  EXPECT_TRUE(std::filesystem::is_empty(FTemp)) << "the killed updater's folder is still there";
}

// A logger unplugged during the restart wait and another plugged into the
// same socket (the simulator restarted on the same link), whose module says
// 1.10 already: it is not taken for the one that was written.
TEST(RunSafety, ALoggerSwappedDuringTheRestartWaitIsNeverVerified) {
  const auto socket = TestFolder("swapped-logger");
  std::filesystem::remove_all(socket);
  std::filesystem::create_directories(socket);
  const std::string link = (socket / "ttyUSB-by-path").string();
  auto first = std::make_unique<TSimProcess>(std::vector<std::string>{}, link);
  ASSERT_TRUE(first->Ready());
  TRunningProgram updater(Cli(link, {"--json", "--no-record"}));
  ASSERT_TRUE(updater.WaitForOutput("-> Progress 99%", 60000));
  std::this_thread::sleep_for(std::chrono::seconds(3));
  first.reset();
  const TSimProcess second({"--module-version", "0x010A"}, link);
  ASSERT_TRUE(second.Ready());
  const auto result = updater.Wait(60);
  EXPECT_EQ(result.Exit, 11) << result.Err;
  EXPECT_EQ(JsonContractProblems(result.Out), "");
  EXPECT_EQ(result.Out.find("succesfully completed"), std::string::npos) << result.Out;
  // The first logger's line hung up when it went: the run ends there.
  EXPECT_NE(result.Out.find("unplugged during the module's restart, so the new firmware could not be verified"),
            std::string::npos)
      << result.Out;
  std::filesystem::remove_all(socket);
}

// Neither root's rights nor a program that merely has the port open let a
// run write over another program's use of the port.
TEST(RunSafety, APortHeldByAnotherProgramIsRefusedWith10NamingIt) {
  TSimProcess sim({});
  ASSERT_TRUE(sim.Ready());
  const TFd held(open(sim.Path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  ASSERT_GE(held.Get(), 0);
  // Exclusive as another terminal program would make it; root opens it all the same.
  if (geteuid() == 0) {
    ASSERT_EQ(ioctl(held.Get(), TIOCEXCL), 0);
  }
  const auto run = RunProgram(Cli(sim.Path(), {"--json", "--no-record"}), 30);
  EXPECT_EQ(run.Exit, 10) << run.Out;
  EXPECT_EQ(JsonContractProblems(run.Out), "");
  EXPECT_NE(run.Out.find("(pid " + std::to_string(getpid()) + ")"), std::string::npos) << run.Out;
  EXPECT_EQ(run.Out.find("Progress"), std::string::npos) << "the update went ahead";
}

// A device that is no serial line is said to be one before anything else:
// the programs that have /dev/null open are not to blame.
TEST(RunSafety, APortThatIsNoSerialLineIsSaidToBeNone) {
  const auto run = RunProgram(Cli("/dev/null", {"--json", "--no-record"}), 30);
  EXPECT_EQ(run.Exit, 10) << run.Out;
  EXPECT_EQ(JsonContractProblems(run.Out), "");
  EXPECT_NE(run.Out.find("/dev/null is not a serial line"), std::string::npos) << run.Out;
  EXPECT_EQ(run.Out.find("end those programs"), std::string::npos) << run.Out;
  EXPECT_EQ(run.Out.find("end that program"), std::string::npos) << run.Out;
}

TEST(RunSafety, ControlBytesFromTheDeviceAreShownEscaped) {
  TSimProcess sim({"--power-on-text", "\x1b]0;owned\x07NINA", "--fault", "status12@begin"});
  ASSERT_TRUE(sim.Ready());
  const auto plain = RunProgram(Cli(sim.Path()), 60);
  EXPECT_EQ(plain.Exit, 104);
  EXPECT_NE(plain.Out.find("[\\x1B]0;owned\\x07NINA]"), std::string::npos) << plain.Out;
  EXPECT_EQ(plain.Out.find('\x1b'), std::string::npos) << "a raw escape reached the terminal";
  const auto json = RunProgram(Cli(sim.Path(), {"--json"}), 60);
  EXPECT_EQ(JsonContractProblems(json.Out), "");
  EXPECT_NE(json.Out.find("[\\u001b]0;owned\\u0007NINA]"), std::string::npos) << json.Out;
  EXPECT_EQ(json.Err.find('\x1b'), std::string::npos) << "a raw escape reached the report";
}

TEST(RunSafety, ADescriptionFileThatIsAFifoIsRefusedAndNothingSent) {
  const auto config = TestFolder("zot-fifo-config");
  std::filesystem::create_directories(config / "Tessarin");
  std::ofstream(config / "Tessarin" / "Zot.conf") << "[General]\nintern=8916\n";
  const auto fifo = config / "description.txt";
  std::filesystem::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  TSimProcess sim({});
  ASSERT_TRUE(sim.Ready());
  const auto run = RunProgram(Cli(sim.Path(), {"--description", fifo.string()}), 20,
                              {"XDG_CONFIG_HOME=" + config.string()});
  EXPECT_EQ(run.Exit, 64);
  EXPECT_NE(run.Err.find("is not a regular file; nothing was sent"), std::string::npos) << run.Err;
  EXPECT_EQ(run.Out.find("Start at serial port"), std::string::npos);
  std::filesystem::remove_all(config);
}

}  // namespace
