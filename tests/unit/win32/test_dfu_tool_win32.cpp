// The DFU-tool path on Windows: the console runner (CreateProcess, a pipe,
// a hidden console, a job) and the worker's use of it, with zot-test-tool
// standing in for the tool.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/uConsoleRunner.h"
#include "platform/uLineFilter.h"
#include "tests/support/uTestFolder.h"
#include "tests/support/uDfuPathFixture.h"
#include "worker/uExceptions1V0.h"
#include "worker/uKECommThread.h"

namespace {

// Beside this test program in the build.
std::filesystem::path TestTool() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::filesystem::path(self).parent_path() / "zot-test-tool.exe";
}

void ChooseBehaviour(const char* mode) { _putenv_s("ZOT_TEST_TOOL", mode); }

struct TRunTrace {
  TConsoleRunResult Result;
  std::vector<std::string> Calls;  // "line:...", "complete"
};

TRunTrace RunTool(const char* mode, uint32_t limitMs = 60000) {
  ChooseBehaviour(mode);
  TConsoleRunner runner;
  runner.MaxExecTimeMs = limitMs;
  TRunTrace trace;
  TLineFilter filter([&](const std::string& line) { trace.Calls.push_back("line:" + line); });
  trace.Result = runner.Execute(
      TToolFile(TestTool()), {}, [&](const std::string& out) { filter.Feed(out); },
      [&] {
        filter.Flush();
        trace.Calls.push_back("complete");
      });
  return trace;
}

// Whether a process still runs a second after it was ended.
bool StillRuns(const std::string& pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pid)));
  if (!process) return false;
  const bool runs = WaitForSingleObject(process, 1000) == WAIT_TIMEOUT;
  CloseHandle(process);
  return runs;
}

TEST(ConsoleRunnerWin32, LinesInOrderAndAnUnfinishedLastLineBeforeCompletion) {
  const auto trace = RunTool("lines");
  EXPECT_TRUE(trace.Result.Ok);
  EXPECT_EQ(trace.Calls, (std::vector<std::string>{"line:one", "line:two", "line:three", "complete"}));
}

TEST(ConsoleRunnerWin32, NonZeroExitWithoutOutputStillCompletes) {
  const auto trace = RunTool("exit3");
  EXPECT_TRUE(trace.Result.Ok);
  EXPECT_EQ(trace.Calls, std::vector<std::string>{"complete"});
}

TEST(ConsoleRunnerWin32, ProgramHasNoStandardInput) {
  EXPECT_EQ(RunTool("stdin").Calls.front(), "line:no input");
}

TEST(ConsoleRunnerWin32, ProgramThatCannotStartFailsWithoutEvents) {
  const auto dir = TestFolder("zot-not-a-program");
  std::filesystem::create_directories(dir);
  const uint8_t garbage[] = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'e', 'x', 'e'};
  {
    const TToolFile program(dir / "zot_ble_dfu.exe", garbage, sizeof garbage);
    TConsoleRunner runner;
    int calls = 0;
    const auto result = runner.Execute(program, {}, [&](const std::string&) { ++calls; }, [&] { ++calls; });
    EXPECT_FALSE(result.Ok);
    EXPECT_NE(result.ErrorCode, 0u);
    EXPECT_FALSE(result.ErrorMessage.empty());
    EXPECT_EQ(calls, 0);
  }
  std::filesystem::remove_all(dir);
}

TEST(ConsoleRunnerWin32, AFloodWithoutLineEndsStillEndsAtTheLimit) {
  const auto start = std::chrono::steady_clock::now();
  const auto trace = RunTool("flood", 1000);
  EXPECT_EQ(trace.Result.ErrorCode, TConsoleRunner::cTimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
  ASSERT_EQ(trace.Calls.size(), 2u);
  EXPECT_EQ(trace.Calls[0].size(), 5 + TLineFilter::cMaxLine + std::string(TLineFilter::cCutMark).size());
  EXPECT_EQ(trace.Calls[1], "complete");
}

// The job ends the program and what it started, at the limit and when a
// callback raises.
TEST(ConsoleRunnerWin32, AProgramAndAllItStartedEndWithTheRunner) {
  for (const bool raise : {false, true}) {
    ChooseBehaviour("family");
    TConsoleRunner runner;
    runner.MaxExecTimeMs = 2000;
    std::vector<std::string> pids;
    TLineFilter filter([&](const std::string& line) {
      pids.push_back(line);
      if (raise && pids.size() == 2) throw std::runtime_error("stop");
    });
    const auto run = [&] {
      return runner.Execute(TToolFile(TestTool()), {}, [&](const std::string& out) { filter.Feed(out); }, [] {});
    };
    if (raise) {
      EXPECT_THROW(run(), std::runtime_error);
    } else {
      EXPECT_EQ(run().ErrorCode, TConsoleRunner::cTimedOut);
    }
    ASSERT_EQ(pids.size(), 2u) << "raise " << raise;
    EXPECT_FALSE(StillRuns(pids[1])) << "the program outlived the runner; raise " << raise;
    EXPECT_FALSE(StillRuns(pids[0])) << "what the program started outlived the runner; raise " << raise;
  }
}

// zot-test-tool stands in for the DFU tool, told what to do by the variable.
class DfuPathWin32 : public DfuPathFixture {
protected:
  void UseTool(const char* mode) {
    ChooseBehaviour(mode);
    std::ifstream file(TestTool(), std::ios::binary);
    UseToolBytes(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    ASSERT_FALSE(FTool.empty());
  }
};

TEST_F(DfuPathWin32, ToolRunsFromAPrivateFolderThatIsRemovedAfterwards) {
  Ports->PortName = "COM7 \"odd\"";
  UseTool("describe");
  Update();
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 12u);
  const std::string dir = texts[0];
  EXPECT_NE(dir.find("zot-update-"), std::string::npos) << dir;
  EXPECT_EQ(texts[1], "zot_ble_dfu.exe zot_data.zip ");
  const std::vector<std::string> args(texts.begin() + 2, texts.begin() + 9);
  EXPECT_EQ(args, (std::vector<std::string>{"[--zot]", "[-cd]", "[0]", "[-p]", "[COM7 \"odd\"]", "[-pkg]",
                                             "[" + (std::filesystem::path(dir) / "zot_data.zip").string() + "]"}));
  EXPECT_EQ(texts[9], "504b000102");
  EXPECT_EQ(texts[10], "no line end");
  EXPECT_EQ(texts[11], "complete");
  EXPECT_EQ(Events->ValuesOf(cEV_PROGRESS), (std::vector<int32_t>{24, 49}));
  EXPECT_FALSE(std::filesystem::exists(dir));
  ExpectEnd(cEV_ERROR, cEX_UPDATE_FAILED);
}

TEST_F(DfuPathWin32, ToolThatOutlivesTheLimitFailsWithError0AndLeavesNothing) {
  Runner->MaxExecTimeMs = 1000;
  UseTool("folder");
  Update();
  ExpectEnd(cEV_ERROR, 0);
  EXPECT_EQ(Events->Finals()[0].Text, "Error 20000001: Process timed out");
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1], "complete");
  EXPECT_FALSE(std::filesystem::exists(texts[0]));
}

}  // namespace
