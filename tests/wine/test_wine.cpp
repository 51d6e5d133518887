// The Windows programs under Wine against the Linux simulator: Wine's COM
// port is linked to the simulator's pseudo-terminal.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <thread>

#include "tests/support/uJsonContract.h"
#include "tests/support/uNetworkServer.h"
#include "tests/support/uProcess.h"
#include "tests/support/uSimProcess.h"

namespace fs = std::filesystem;

namespace {

constexpr int cWineFailed = 125;  // wine-run's own failure, never a program's

const fs::path cWindowsBuild = ZOT_WINDOWS_BUILD_DIR;
const fs::path cPrefix = cWindowsBuild / "wine-prefix";

std::vector<std::string> UnderWine(const fs::path& program, std::vector<std::string> args) {
  args.insert(args.begin(), {ZOT_WINE_RUN, cPrefix.string(), (cWindowsBuild / program).string()});
  return args;
}

// A COM port of the prefix linked to the simulator's line, unlinked again
// when it goes. Tests run side by side, so each takes a free number.
class TComPort {
public:
  explicit TComPort(const std::string& device) {
    for (int number = 20; number < 256 && Name.empty(); ++number) {
      const fs::path link = cPrefix / "dosdevices" / ("com" + std::to_string(number));
      std::error_code error;
      if (fs::is_symlink(link, error) && !fs::exists(link, error)) fs::remove(link, error);  // a stale one
      if (symlink(device.c_str(), link.c_str()) == 0) {
        Name = "COM" + std::to_string(number);
        FLink = link;
      }
    }
  }
  ~TComPort() {
    if (!FLink.empty()) fs::remove(FLink);
  }
  TComPort(const TComPort&) = delete;
  TComPort& operator=(const TComPort&) = delete;
  std::string Name;

private:
  fs::path FLink;
};

// A failure of Wine is told apart from a failure of the program: the suite
// stops here when Wine or its prefix does not serve.
class WineRun : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    FProblem.clear();
    for (const char* program : {"cli/zot-update-cli.exe", "tests/zot-update-cli-kind5.exe", "tests/zot_unit_tests.exe"})
      if (!fs::exists(cWindowsBuild / program))
        FProblem = "the Windows build lacks " + std::string(program) + " (cmake --build --preset mingw)";
    if (!FProblem.empty()) return;
    const auto ready = RunProgram({ZOT_WINE_RUN, cPrefix.string(), "--ready"}, 120);
    if (ready.Exit != 0) FProblem = "Wine is not ready, so nothing was tested: " + ready.Err;
  }

  void SetUp() override {
    ASSERT_EQ(FProblem, "");
    ASSERT_TRUE(fs::is_directory(PrefixTemp())) << PrefixTemp();
    for (const auto& folder : PrivateFolders()) fs::remove_all(folder);  // of a test run killed earlier
  }

  // Wine gives its programs the prefix's own temporary folder, whatever TMP
  // says here; the Wine tests take turns, so what is in it is theirs.
  static fs::path PrefixTemp() {
    const passwd* user = getpwuid(geteuid());
    return cPrefix / "drive_c" / "users" / (user ? user->pw_name : "") / "Temp";
  }
  // The record of runs that the Windows CLI keeps, in the local application data folder.
  static std::size_t RecordedRuns() {
    const passwd* user = getpwuid(geteuid());
    std::ifstream file(cPrefix / "drive_c" / "users" / (user ? user->pw_name : "") / "AppData" / "Local" /
                       "zot-update" / "runs.jsonl");
    std::size_t lines = 0;
    for (std::string line; std::getline(file, line);) ++lines;
    return lines;
  }
  static std::vector<fs::path> PrivateFolders() {
    std::vector<fs::path> folders;
    for (const auto& entry : fs::directory_iterator(PrefixTemp()))
      if (entry.path().filename().string().rfind("zot-update-", 0) == 0) folders.push_back(entry.path());
    return folders;
  }

  static void ExpectNotWine(const TProcessResult& run) {
    EXPECT_NE(run.Exit, cWineFailed) << "Wine failed, not the program: " << run.Err;
  }

  static inline std::string FProblem;
};

// JSON lines without what differs between two runs: times, port names and
// where the reports went.
std::vector<std::string> WithoutTimesAndPorts(const TProcessResult& run) {
  std::vector<std::string> lines;
  const std::regex differs(R"(("ms": \d+|"seconds": [0-9.]+|"port": "[^"]*"|"report": (null|"[^"]*"))(, )?)");
  for (const auto& line : run.OutLines()) lines.push_back(std::regex_replace(line, differs, ""));
  return lines;
}

TEST_F(WineRun, TheSerialLayerOnAComPort) {
  TSimProcess sim({});
  ASSERT_TRUE(sim.Ready());
  TComPort port(sim.Path());
  ASSERT_FALSE(port.Name.empty());
  const auto run = RunProgram(UnderWine("tests/zot_unit_tests.exe", {"--gtest_filter=WineComPort.*"}), 120,
                              {"ZOT_TEST_COM_PORT=" + port.Name});
  ExpectNotWine(run);
  EXPECT_EQ(run.Exit, 0) << run.Out;
  EXPECT_NE(run.Out.find("[  PASSED  ] 4 tests."), std::string::npos) << run.Out;
  EXPECT_EQ(run.Out.find("SKIPPED"), std::string::npos) << run.Out;
}

TEST_F(WineRun, AWholeUpdatePrintsWhatTheLinuxProgramPrints) {
  TSimProcess windowsSim({}), linuxSim({});
  ASSERT_TRUE(windowsSim.Ready() && linuxSim.Ready());
  TComPort port(windowsSim.Path());
  const std::size_t recorded = RecordedRuns();
  const auto windows = RunProgram(UnderWine("cli/zot-update-cli.exe", {"--port", port.Name, "--yes", "--json"}), 180);
  ExpectNotWine(windows);
  EXPECT_EQ(windows.Exit, 0) << windows.Err;
  EXPECT_EQ(JsonContractProblems(windows.Out), "");
  const auto linux = RunProgram({BuiltProgram("cli/zot-update-cli"), "--port", linuxSim.Path(), "--yes", "--json"});
  ASSERT_EQ(linux.Exit, 0) << linux.Err;
  EXPECT_EQ(WithoutTimesAndPorts(windows), WithoutTimesAndPorts(linux));
  EXPECT_NE(windows.Err.find("-> Start at serial port \"" + port.Name + "\""), std::string::npos) << windows.Err;
  EXPECT_EQ(RecordedRuns(), recorded + 1) << "the Windows run left no record";
  EXPECT_TRUE(PrivateFolders().empty());
}

struct TWineCase {
  const char* Name;
  const char* Program;
  std::vector<std::string> SimOptions;
  int Exit;
  const char* LastLine;
};

void PrintTo(const TWineCase& c, std::ostream* os) { *os << c.Name; }

class WineRuns : public WineRun, public ::testing::WithParamInterface<TWineCase> {};

TEST_P(WineRuns, EndWithOneResultAndLeaveNothing) {
  const TWineCase& c = GetParam();
  TSimProcess sim(c.SimOptions);
  ASSERT_TRUE(sim.Ready());
  TComPort port(sim.Path());
  const auto run =
      RunProgram(UnderWine(c.Program, {"--port", port.Name, "--yes", "--max-repeats", "1"}), 180);
  ExpectNotWine(run);
  EXPECT_EQ(run.Exit, c.Exit) << run.Out << run.Err;
  ASSERT_FALSE(run.OutLines().empty()) << run.Err;
  EXPECT_EQ(run.OutLines().back(), c.LastLine) << run.Out;
  EXPECT_TRUE(PrivateFolders().empty()) << "the private folder was left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Cli, WineRuns,
    ::testing::Values(
        TWineCase{"DfuToolStartedByCreateProcess", "tests/zot-update-cli-kind5.exe",
                  {"--module-kind", "5", "--dfu-version", "0x0201"}, 0,
                  "Update WLAN LM-153 V2.01 succesfully completed."},
        TWineCase{"SilentLogger", "cli/zot-update-cli.exe", {"--fault", "silent"}, 30,
                  "Aborted because the logger does not answer!"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Wine's Winsock is the host's sockets: the Windows network line talks to
// the real server, delayed as a long link is.
TEST_F(WineRun, AnUpdateThroughANetworkSerialServer) {
  TSimProcess sim({});
  ASSERT_TRUE(sim.Ready());
  TSer2net server(sim.Path());
  ASSERT_TRUE(server.Ready());
  TDelayProxy proxy(server.Port(), 25);
  ASSERT_TRUE(proxy.Ready());
  const auto run = RunProgram(UnderWine("cli/zot-update-cli.exe", {"--port", proxy.Url(), "--yes", "--json"}), 180);
  ExpectNotWine(run);
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(JsonContractProblems(run.Out), "");
  EXPECT_NE(run.Out.find("\"text\": \"Update WLAN LM-153 V1.10 succesfully completed.\""), std::string::npos)
      << run.Out;
}

// The cable pulled mid-flash: the simulator is ended while blocks go out.
TEST_F(WineRun, AnUnplugMidFlashEndsWithOneResultAndNoBusyLoop) {
  std::optional<TSimProcess> sim(std::in_place, std::vector<std::string>{"--pace"});
  ASSERT_TRUE(sim->Ready());
  TComPort port(sim->Path());
  TRunningProgram cli(UnderWine("cli/zot-update-cli.exe", {"--port", port.Name, "--yes", "--json"}));
  ASSERT_TRUE(cli.WaitForOutput("\"event\": \"cEV_PROGRESS\"", 120000));
  sim.reset();
  const auto run = cli.Wait(120);
  ExpectNotWine(run);
  EXPECT_EQ(run.Exit, 11) << run.Out;
  EXPECT_EQ(JsonContractProblems(run.Out), "");
  EXPECT_EQ(Count(run.Out, "\"result\": "), 1u) << run.Out;
  EXPECT_NE(run.Out.find("\"result\": \"error\""), std::string::npos) << run.Out;
  EXPECT_LT(run.CpuSeconds, 0.2 * run.WallSeconds + 1.0) << run.CpuSeconds << " s of CPU in " << run.WallSeconds;
  EXPECT_TRUE(PrivateFolders().empty());
}

// Bench mode starts a copy of the Windows CLI per port through CreateProcess.
TEST_F(WineRun, BenchModeRunsEachPortInACopyOfItsOwn) {
  TSimProcess sims({"--count", "2", "--fault", "2:silent"});
  ASSERT_TRUE(sims.Ready());
  const std::string second = sims.Path().substr(0, sims.Path().size() - 1) + "2";
  TComPort first(sims.Path()), other(second);
  const auto run = RunProgram(UnderWine("cli/zot-update-cli.exe", {"--port", first.Name, "--port", other.Name,
                                                                   "--yes", "--max-repeats", "0", "--json"}),
                              180);
  ExpectNotWine(run);
  EXPECT_EQ(run.Exit, 2) << run.Err;
  EXPECT_EQ(JsonContractProblems(run.Out), "");
  const auto objects = JsonLines(run.Out);
  std::map<std::string, int> errors;
  for (const auto& result : OfType(objects, "result")) errors[result["port"]] = result["error"];
  EXPECT_EQ(errors, (std::map<std::string, int>{{first.Name, 0}, {other.Name, 30}})) << run.Out;
  EXPECT_EQ(objects.back()["failed"], nlohmann::json::array({other.Name})) << run.Out;
}

// Wine turns SIGINT into the console's Ctrl-C event.
TEST_F(WineRun, AFirstCtrlCCancelsMidFlash) {
  TSimProcess sim({"--pace"});
  ASSERT_TRUE(sim.Ready());
  TComPort port(sim.Path());
  TRunningProgram cli(UnderWine("cli/zot-update-cli.exe", {"--port", port.Name, "--yes"}));
  ASSERT_TRUE(cli.WaitForOutput("-> Progress 5%", 120000));
  cli.Signal(SIGINT);
  const auto run = cli.Wait(60);
  ExpectNotWine(run);
  EXPECT_EQ(run.Exit, 130);
  ASSERT_FALSE(run.OutLines().empty());
  EXPECT_EQ(run.OutLines().back(), "Process cancelled!");
}

// The DFU tool waits for a module that never answers, run from the private
// folder (a Windows path, which no Linux program's command line holds).
class WineToolRunning : public WineRun {
protected:
  void SetUp() override {
    WineRun::SetUp();
    if (HasFatalFailure()) return;
    FSim = std::make_unique<TSimProcess>(
        std::vector<std::string>{"--module-kind", "5", "--dfu-version", "0x0201", "--fault", "dfu-silent"});
    ASSERT_TRUE(FSim->Ready());
    FPort = std::make_unique<TComPort>(FSim->Path());
    FUpdater = StartUpdater();
    ASSERT_TRUE(FUpdater->WaitForOutput("-> Connected to", 60000));
    ASSERT_FALSE(ProcessesMentioning(cToolPath).empty()) << "the tool is not running";
  }
  std::unique_ptr<TRunningProgram> StartUpdater() {
    return std::make_unique<TRunningProgram>(
        UnderWine("tests/zot-update-cli-kind5.exe", {"--port", FPort->Name, "--yes"}));
  }
  static bool ToolGoneWithin(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!ProcessesMentioning(cToolPath).empty() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ProcessesMentioning(cToolPath).empty();
  }

  static constexpr const char* cToolPath = "\\Temp\\zot-update-";
  std::unique_ptr<TSimProcess> FSim;
  std::unique_ptr<TComPort> FPort;
  std::unique_ptr<TRunningProgram> FUpdater;
};

TEST_F(WineToolRunning, ASecondCtrlCLeavesNoToolAndNoFolderBehind) {
  FUpdater->Signal(SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  FUpdater->Signal(SIGINT);
  const auto run = FUpdater->Wait(10);
  ExpectNotWine(run);
  EXPECT_EQ(run.Exit, 130);
  EXPECT_TRUE(ToolGoneWithin(2000)) << "the DFU tool outlived the updater";
  EXPECT_TRUE(PrivateFolders().empty()) << "the private folder was left behind";
}

// The job dies with the updater, however it ends; its folder is tidied by
// the next start.
TEST_F(WineToolRunning, AKilledUpdatersToolDiesAndTheNextStartRemovesItsFolder) {
  FUpdater->Signal(SIGKILL);
  FUpdater->Wait(10);
  EXPECT_TRUE(ToolGoneWithin(5000)) << "the DFU tool outlived the updater";
  const auto leftOver = PrivateFolders();
  ASSERT_EQ(leftOver.size(), 1u);
  const auto next = StartUpdater();
  ASSERT_TRUE(next->WaitForOutput("-> Connected to", 60000));
  EXPECT_FALSE(fs::exists(leftOver[0]));
}

}  // namespace
