// The DFU-tool path on Windows: the worker's use of the console runner, with
// zot-test-tool standing in for the tool.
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

namespace {

// Beside this test program in the build.
std::filesystem::path TestTool() {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::filesystem::path(self).parent_path() / "zot-test-tool.exe";
}

void ChooseBehaviour(const char* mode) { _putenv_s("ZOT_TEST_TOOL", mode); }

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
  // Beside the tool and its package only the mark that says the folder is in use.
  EXPECT_EQ(texts[1], ".zot-update-owner zot_ble_dfu.exe zot_data.zip ");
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
