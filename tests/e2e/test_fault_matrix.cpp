// Every simulated fault of the logger and the module bootloader, end to end:
// the real zot-update-cli against the real zot-logger-sim.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/uProcess.h"
#include "tests/support/uRunRecords.h"
#include "tests/support/uSimProcess.h"
#include "tests/support/uTestFolder.h"

namespace {

struct TFault {
  const char* Name;
  std::vector<std::string> SimOptions;
  int Exit;
  bool LineVanishes = false;
};

void PrintTo(const TFault& f, std::ostream* os) { *os << f.Name; }

class FaultMatrix : public ::testing::TestWithParam<TFault> {};

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_P(FaultMatrix, EndsWithOneClearResultAndLeavesNothingBehind) {
  const TFault& fault = GetParam();
  TSimProcess sim(fault.SimOptions);
  ASSERT_TRUE(sim.Ready());
  const std::filesystem::path temp = TestFolder("fault-" + std::string(fault.Name));
  std::filesystem::remove_all(temp);
  std::filesystem::create_directories(temp);

  const std::filesystem::path records = TestFolder("records-" + std::string(fault.Name));
  std::filesystem::remove_all(records);
  const auto run = RunProgram({BuiltProgram("cli/zot-update-cli"), "--port", sim.Path(), "--yes", "--json",
                               "--max-repeats", "1", "--record", (records / "runs.jsonl").string()},
                              150, {"TMPDIR=" + temp.string()});
  EXPECT_EQ(run.Exit, fault.Exit) << run.Err;
  EXPECT_EQ(Count(run.Out, "\"result\": "), 1u);
  EXPECT_NE(run.Out.rfind("\"exit\": " + std::to_string(fault.Exit)), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(temp)) << "left in the temporary folder";
  EXPECT_TRUE(HoldsOneRecord(records / "runs.jsonl", "error", fault.Exit));
  // Waiting is blocking: the updater's CPU stays idle while it waits out its limits.
  EXPECT_LT(run.CpuSeconds, 0.1 * run.WallSeconds + 0.5)
      << run.CpuSeconds << " s of CPU in " << run.WallSeconds << " s";
  if (fault.LineVanishes) {
    EXPECT_EQ(sim.WaitExit(5000), 0) << "the simulator ends when its line is cut";
    EXPECT_FALSE(std::filesystem::exists(sim.Path()));
  } else {
    EXPECT_TRUE(PortIsFree(sim.Path())) << "the port is free at once";
  }
  std::filesystem::remove_all(temp);
  std::filesystem::remove_all(records);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, FaultMatrix,
    ::testing::Values(
        TFault{"LoggerSilent", {"--fault", "silent"}, 30},
        TFault{"LoggerWrongCrc", {"--fault", "bad-crc"}, 30},
        TFault{"LoggerShortReplies", {"--fault", "short-reply"}, 30},
        TFault{"LoggerRefuses", {"--fault", "refuse"}, 41},
        TFault{"LoggerOfAnotherClass", {"--logger-class", "26136"}, 40},
        TFault{"LoggerVersion511", {"--logger-version", "511"}, 40},
        TFault{"NoUpdateForTheModule", {"--update-class", "26154"}, 47},
        TFault{"NoPowerOnFrame", {"--fault", "no-por"}, 100},
        TFault{"PowerOnOfAnotherType", {"--fault", "por-type"}, 102},
        TFault{"PowerOnTooShort", {"--fault", "por-short"}, 102},
        TFault{"PowerOnFlagClear", {"--fault", "por-flag"}, 102},
        TFault{"LongFrameFirst", {"--fault", "long-first"}, 102},
        TFault{"AnswerErrorAtBlock3", {"--fault", "status11@block:3"}, 103},
        TFault{"RejectedBegin", {"--fault", "status12@begin"}, 104},
        TFault{"SilentAtBlock5", {"--fault", "silent@block:5"}, 100},
        TFault{"ChatterInsteadOfAnAnswer", {"--fault", "chatter@block:3"}, 100},
        TFault{"BadChecksumAtEnd", {"--fault", "bad-crc@end"}, 101},
        TFault{"LineVanishesAtPowerOn", {"--fault", "vanish@por"}, 11, true},
        TFault{"LineVanishesMidBlocks", {"--fault", "vanish@block:200"}, 11, true},
        TFault{"LineVanishesAtEnd", {"--fault", "vanish@end"}, 11, true},
        TFault{"DamagedBlock", {"--fault", "corrupt@block:2"}, 45},
        TFault{"ModuleKeepsOldFirmware", {"--fault", "keep-old"}, 45}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
