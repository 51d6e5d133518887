// The DFU-tool path on POSIX: the worker's use of the console runner, with a
// small shell script standing in for the tool.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "frontend/uFailureAdvice.h"
#include "platform/uConsoleRunner.h"
#include "platform/uLineFilter.h"
#include "tests/support/uDfuPathFixture.h"
#include "tests/support/uTestFolder.h"
#include "worker/uExceptions1V0.h"
#include "worker/uTextRateLimit.h"

namespace {

// A small shell script stands in for the DFU tool.
class DfuPath : public DfuPathFixture {
protected:
  void UseTool(const std::string& script) { UseToolBytes("#!/bin/sh\n" + script); }
};

TEST_F(DfuPath, ToolRunsFromAPrivateDirectoryThatIsRemovedAfterwards) {
  UseTool(
      "d=$(dirname \"$7\")\n"
      "printf '%s\\r\\n' \"$d\" \"$(stat -c %a \"$d\")\" \"$(ls \"$d\" | tr '\\n' ' ')\"\n"
      "for a in \"$@\"; do printf '[%s]\\r\\n' \"$a\"; done\n"
      "printf '%s\\r\\n' \"$(od -An -tx1 \"$d/zot_data.zip\" | tr -d ' ')\"\n"
      "printf '1/4\\r\\n2 / 4\\r\\nno line end'\n");
  Update();
  const auto texts = Texts();
  ASSERT_GE(texts.size(), 13u);
  const std::string dir = texts[0];
  EXPECT_EQ(texts[1], "700");
  EXPECT_EQ(texts[2], "zot_ble_dfu.exe zot_data.zip ");
  const std::vector<std::string> args(texts.begin() + 3, texts.begin() + 10);
  EXPECT_EQ(args, (std::vector<std::string>{"[--zot]", "[-cd]", "[0]", "[-p]", "[sim0]", "[-pkg]",
                                             "[" + dir + "/zot_data.zip]"}));
  EXPECT_EQ(texts[10], "504b000102");
  EXPECT_EQ(texts[11], "no line end");
  EXPECT_EQ(texts[12], "complete");
  EXPECT_EQ(Events->ValuesOf(cEV_PROGRESS), (std::vector<int32_t>{24, 49}));
  EXPECT_FALSE(std::filesystem::exists(dir));
  // The module was told nothing by this tool, so it runs its old firmware.
  ExpectEnd(cEV_ERROR, cEX_UPDATE_FAILED);
}

TEST_F(DfuPath, PortNameWithBlanksAndQuotesStaysOneArgument) {
  Ports->PortName = "my \"odd\" port";
  UseTool("printf '[%s]\\r\\n' \"$5\"\n");
  Update();
  EXPECT_EQ(Texts().front(), "[my \"odd\" port]");
}

TEST_F(DfuPath, ToolThatOutlivesTheLimitFailsWithError0AndLeavesNothing) {
  Runner->MaxExecTimeMs = 300;
  UseTool("printf '%s\\r\\n' \"$(dirname \"$7\")\"\nsleep 30\n");
  Update();
  ExpectEnd(cEV_ERROR, 0);
  EXPECT_EQ(Events->Finals()[0].Text, "Error 20000001: Process timed out");
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1], "complete");
  EXPECT_FALSE(std::filesystem::exists(texts[0]));
}

TEST_F(DfuPath, MissingToolIsError0) {
  UseTool("");
  Resources = std::make_shared<const TResources>(std::vector<TResource>{});
  Update();
  ExpectEnd(cEV_ERROR, 0);
  // The code says nothing; the cause travels with the final event.
  EXPECT_EQ(Events->Finals()[0].Text, "resource update_prog is missing");
  // Before the hand-over the module is untouched, and the advice says so.
  const auto end = Events->Finals()[0];
  const std::string next = FailureAdvice(end.Value, end.Module, end.Step.Name(), end.Text, end.Text, TLineKind::Local).NextStep;
  EXPECT_EQ(next.rfind("The module kept its old firmware.", 0), 0u) << end.Step.Name() << ": " << next;
  for (const auto& write : Ports->Writes)
    EXPECT_NE(write.front(), 0x82) << "the logger handed the line over though no tool could start";
}

TEST_F(DfuPath, ALoggerSwappedBeforeTheToolStartsEndsWith11AndNoToolRuns) {
  UseTool("printf 'ran\\r\\n'\n");
  Clock->OnSleep = [&](uint32_t ms) {
    if (ms == 1000) Ports->DeviceIdentity = "sim device 2";  // the pause before the tool runs
  };
  Update();
  ExpectEnd(cEV_ERROR, cEX_PORT_IO);
  EXPECT_EQ(Events->Finals()[0].Text, DeviceReplacedText(Ports->PortName));
  EXPECT_TRUE(Texts().empty()) << "the tool ran on another device";
}

// A tool that floods short lines: a few a second reach the window, the rest
// are counted, and the time limit still holds.
TEST_F(DfuPath, AToolFloodingShortLinesIsHeardInPartAndEndsAtItsLimit) {
  Runner->MaxExecTimeMs = 1000;
  UseTool("yes \"$(printf 'x\\r')\"\n");
  const auto start = std::chrono::steady_clock::now();
  Update();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  ExpectEnd(cEV_ERROR, 0);
  // Virtual time stands still while the tool runs: one second's share.
  const auto texts = Texts();
  ASSERT_EQ(texts.size(), TTextRateLimit::cLinesPerSecond + 2);
  EXPECT_EQ(texts[TTextRateLimit::cLinesPerSecond - 1], "x");
  EXPECT_TRUE(std::regex_match(texts[TTextRateLimit::cLinesPerSecond], std::regex(R"(\[\d{4,} lines left out\])")))
      << texts[TTextRateLimit::cLinesPerSecond];
  EXPECT_EQ(texts.back(), "complete");
}

TEST_F(DfuPath, CancelDuringTheToolTakesEffectInTheWait) {
  UseTool("printf 'working\\r\\n'\n");
  Clock->OnSleep = [](uint32_t ms) {
    if (ms == 1000) CancelRequested = true;  // the pause before the tool runs
  };
  Update();
  ExpectEnd(cEV_ERROR, cEX_CANCELLED);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"working", "complete"}));
  // The wait that the cancel ends was announced after the tool's last line.
  const auto events = Events->Events();
  const auto waits = Events->RestartWaits();
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(waits[0].Seconds, 8);
  EXPECT_EQ(events[static_cast<std::size_t>(waits[0].After) - 1].Text, "complete");
}

}  // namespace
