// The Windows programs under Wine against the Linux simulator: Wine's COM
// port is linked to the simulator's pseudo-terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <regex>

#include "tests/support/uProcess.h"
#include "tests/support/uSimProcess.h"
#include "tests/support/uTestFolder.h"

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
    FTemp = TestFolder("zot-wine-temp");
    fs::remove_all(FTemp);
    fs::create_directories(FTemp);
  }
  void TearDown() override { fs::remove_all(FTemp); }

  // Where Wine puts the private folder: TMP as a Windows path, on drive Z:
  // which is the Unix root.
  std::vector<std::string> Environment(const std::string& comPort = "") const {
    std::string windowsPath = "Z:" + FTemp.string();
    for (char& c : windowsPath)
      if (c == '/') c = '\\';
    std::vector<std::string> env{"TMP=" + windowsPath, "TEMP=" + windowsPath};
    if (!comPort.empty()) env.push_back("ZOT_TEST_COM_PORT=" + comPort);
    return env;
  }

  static void ExpectNotWine(const TProcessResult& run) {
    EXPECT_NE(run.Exit, cWineFailed) << "Wine failed, not the program: " << run.Err;
  }

  static inline std::string FProblem;
  fs::path FTemp;
};

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The JSON lines without their times, which differ from run to run.
std::vector<std::string> WithoutTimes(const TProcessResult& run) {
  std::vector<std::string> lines;
  const std::regex time(R"("ms": \d+, )");
  for (const auto& line : run.OutLines()) lines.push_back(std::regex_replace(line, time, ""));
  return lines;
}

TEST_F(WineRun, TheSerialLayerOnAComPort) {
  TSimProcess sim({});
  ASSERT_TRUE(sim.Ready());
  TComPort port(sim.Path());
  ASSERT_FALSE(port.Name.empty());
  const auto run = RunProgram(UnderWine("tests/zot_unit_tests.exe", {"--gtest_filter=WineComPort.*"}), 120,
                              Environment(port.Name));
  ExpectNotWine(run);
  EXPECT_EQ(run.Exit, 0) << run.Out;
  EXPECT_NE(run.Out.find("[  PASSED  ] 4 tests."), std::string::npos) << run.Out;
  EXPECT_EQ(run.Out.find("SKIPPED"), std::string::npos) << run.Out;
}

TEST_F(WineRun, AWholeUpdatePrintsWhatTheLinuxProgramPrints) {
  TSimProcess windowsSim({}), linuxSim({});
  ASSERT_TRUE(windowsSim.Ready() && linuxSim.Ready());
  TComPort port(windowsSim.Path());
  const auto windows = RunProgram(UnderWine("cli/zot-update-cli.exe", {"--port", port.Name, "--yes", "--json"}),
                                  180, Environment());
  ExpectNotWine(windows);
  EXPECT_EQ(windows.Exit, 0) << windows.Err;
  const auto linux = RunProgram({BuiltProgram("cli/zot-update-cli"), "--port", linuxSim.Path(), "--yes", "--json"});
  ASSERT_EQ(linux.Exit, 0) << linux.Err;
  EXPECT_EQ(WithoutTimes(windows), WithoutTimes(linux));
  EXPECT_NE(windows.Err.find("-> Start at serial port \"" + port.Name + "\""), std::string::npos) << windows.Err;
  EXPECT_TRUE(fs::is_empty(FTemp));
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
      RunProgram(UnderWine(c.Program, {"--port", port.Name, "--yes", "--max-repeats", "1"}), 180, Environment());
  ExpectNotWine(run);
  EXPECT_EQ(run.Exit, c.Exit) << run.Out << run.Err;
  ASSERT_FALSE(run.OutLines().empty()) << run.Err;
  EXPECT_EQ(run.OutLines().back(), c.LastLine) << run.Out;
  EXPECT_TRUE(fs::is_empty(FTemp)) << "the private folder was left behind";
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

// The cable pulled mid-flash: the simulator is ended while blocks go out.
TEST_F(WineRun, AnUnplugMidFlashEndsWithOneResultAndNoBusyLoop) {
  std::optional<TSimProcess> sim(std::in_place, std::vector<std::string>{"--pace"});
  ASSERT_TRUE(sim->Ready());
  TComPort port(sim->Path());
  TRunningProgram cli(UnderWine("cli/zot-update-cli.exe", {"--port", port.Name, "--yes", "--json"}), Environment());
  ASSERT_TRUE(cli.WaitForOutput("\"event\": \"cEV_PROGRESS\"", 120000));
  sim.reset();
  const auto run = cli.Wait(120);
  ExpectNotWine(run);
  EXPECT_EQ(run.Exit, 11) << run.Out;
  EXPECT_EQ(Count(run.Out, "\"result\": "), 1u) << run.Out;
  EXPECT_NE(run.Out.find("\"result\": \"error\""), std::string::npos) << run.Out;
  EXPECT_LT(run.CpuSeconds, 0.2 * run.WallSeconds + 1.0) << run.CpuSeconds << " s of CPU in " << run.WallSeconds;
  EXPECT_TRUE(fs::is_empty(FTemp));
}

}  // namespace
