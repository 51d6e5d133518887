// The console runner's contract, the same on both systems: zot-test-tool
// stands in for the DFU tool, told what to do by ZOT_TEST_TOOL.
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <stdlib.h>
#endif

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "platform/uConsoleRunner.h"
#include "platform/uLineFilter.h"
#include "tests/support/uTestFolder.h"

namespace {

#ifdef _WIN32
// Beside this test program in the build.
std::filesystem::path TestTool() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::filesystem::path(self).parent_path() / "zot-test-tool.exe";
}

void ChooseBehaviour(const char* mode) { _putenv_s("ZOT_TEST_TOOL", mode); }

// Whether a process still runs a second after it was ended.
bool StillRuns(const std::string& pid) {
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(std::stoul(pid)));
  if (!process) return false;
  const bool runs = WaitForSingleObject(process, 1000) == WAIT_TIMEOUT;
  CloseHandle(process);
  return runs;
}
#else
std::filesystem::path TestTool() { return std::filesystem::path(ZOT_BUILD_DIR) / "tests" / "zot-test-tool"; }

void ChooseBehaviour(const char* mode) { setenv("ZOT_TEST_TOOL", mode, 1); }

// Whether a process still runs a second after it was ended; a killed one
// may wait as a zombie for whoever adopted it.
bool StillRuns(const std::string& pid) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (;;) {
    std::ifstream stat("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    const bool runs = close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
    if (!runs || std::chrono::steady_clock::now() > until) return runs;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}
#endif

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

TEST(ConsoleRunner, LinesInOrderAndAnUnfinishedLastLineBeforeCompletion) {
  const auto trace = RunTool("lines");
  EXPECT_TRUE(trace.Result.Ok);
  EXPECT_EQ(trace.Calls, (std::vector<std::string>{"line:one", "line:two", "line:three", "complete"}));
}

TEST(ConsoleRunner, NonZeroExitWithoutOutputStillCompletes) {
  const auto trace = RunTool("exit3");
  EXPECT_TRUE(trace.Result.Ok);
  EXPECT_EQ(trace.Calls, std::vector<std::string>{"complete"});
}

TEST(ConsoleRunner, ProgramHasNoStandardInput) { EXPECT_EQ(RunTool("stdin").Calls.front(), "line:no input"); }

TEST(ConsoleRunner, ProgramThatCannotStartFailsWithoutEvents) {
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

// The limit leaves room for a slow start (Wine on a busy machine took more
// than 300 ms to print the first line); the tool itself sleeps 30 s.
TEST(ConsoleRunner, ProgramOutlivingTheLimitIsEndedAfterCompletion) {
  const auto start = std::chrono::steady_clock::now();
  const auto trace = RunTool("started", 3000);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(12));
  EXPECT_FALSE(trace.Result.Ok);
  EXPECT_EQ(trace.Result.ErrorCode, TConsoleRunner::cTimedOut);
  EXPECT_EQ(trace.Calls, (std::vector<std::string>{"line:started", "complete"}));
}

TEST(ConsoleRunner, AFloodWithoutLineEndsStillEndsAtTheLimit) {
  const auto start = std::chrono::steady_clock::now();
  const auto trace = RunTool("flood", 1000);
  EXPECT_EQ(trace.Result.ErrorCode, TConsoleRunner::cTimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(3000));
  ASSERT_EQ(trace.Calls.size(), 2u);
  EXPECT_EQ(trace.Calls[0].size(), 5 + TLineFilter::cMaxLine + std::string(TLineFilter::cCutMark).size());
  EXPECT_EQ(trace.Calls[1], "complete");
}

// The program and what it started end with the runner, at the limit and
// when a callback raises.
TEST(ConsoleRunner, AProgramAndAllItStartedEndWithTheRunner) {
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

}  // namespace
