// Every simulated fault of the logger and the module bootloader, end to end
// (one that the run gets past ends as a run without it):
// the real zot-update-cli against the real zot-logger-sim.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/support/uJsonContract.h"
#include "tests/support/uProcess.h"
#include "tests/support/uRunRecords.h"
#include "tests/support/uSimProcess.h"
#include "tests/support/uTestFolder.h"

namespace {

// Runs the real updater against a freshly started simulator once per table row and compares the
// whole outcome with that row. In the first table a row gives the simulator's options, the exit
// code and the start of the cause; its test then checks the JSON output, the record file, the
// temporary folder, the port and the simulator's log. In the second table the updater runs twice
// against one simulator, whose fault wears off in between. A new case needs only a new row, unless
// it has to be checked in another way.
struct TFault {
  // Ends the test's name and the names of its three folders, so it must be unique in the table and
  // hold only characters that gtest takes in a name.
  const char* Name;
  std::vector<std::string> SimOptions;
  // Expected twice, from the process and in its JSON result; 0 also decides that the record must
  // say "done" instead of "error".
  int Exit;
  const char* Cause;  // the start of the result's cause: where the run stopped, and why; null: it got past
  // Chooses the last port check: the simulator has ended and its path is gone, or the port is
  // still there and free.
  bool LineVanishes = false;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of TFault;
// without it a failure would show the parameter as raw bytes.
void PrintTo(const TFault& f, std::ostream* os) { *os << f.Name; }

class FaultMatrix : public ::testing::TestWithParam<TFault> {};

TEST_P(FaultMatrix, EndsWithOneClearResultAndLeavesNothingBehind) {
  const TFault& fault = GetParam();
  const std::filesystem::path simLog = TestFolder("sim-log-" + std::string(fault.Name));
  // Cleared before use as well as at the end, because a failed ASSERT returns at once and skips
  // the removal at the bottom.
  std::filesystem::remove_all(simLog);
  std::filesystem::create_directories(simLog);
  TSimProcess sim(fault.SimOptions, {}, (simLog / "sim.log").string());
  ASSERT_TRUE(sim.Ready());
  // Serves as the updater's TMPDIR and nothing else. The log and the records have folders of their
  // own, so whatever is found here afterwards was left by the run.
  const std::filesystem::path temp = TestFolder("fault-" + std::string(fault.Name));
  std::filesystem::remove_all(temp);
  std::filesystem::create_directories(temp);

  const std::filesystem::path records = TestFolder("records-" + std::string(fault.Name));
  // Not created again, unlike the other two: the folder is absent when the updater starts.
  std::filesystem::remove_all(records);
  const auto run = RunProgram({BuiltProgram("cli/zot-update-cli"), "--port", sim.Path(), "--yes", "--json",
                               "--max-repeats", "1", "--record", (records / "runs.jsonl").string()},
                              150, {"TMPDIR=" + temp.string()});
  EXPECT_EQ(run.Exit, fault.Exit) << run.Err;
  EXPECT_EQ(JsonContractProblems(run.Out), "");
  const auto results = OfType(JsonLines(run.Out), "result");
  // An ASSERT, since the lines below index results[0].
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0]["exit"], fault.Exit);
  if (fault.Cause) {
    // rfind from position 0 can match only at the start, so this is a prefix test: "block 200 of
    // 473: " accepts any reason after the colon.
    EXPECT_EQ(results[0]["cause"].get<std::string>().rfind(fault.Cause, 0), 0u) << results[0];
  } else {
    EXPECT_TRUE(results[0]["cause"].is_null()) << results[0];
  }
  EXPECT_TRUE(std::filesystem::is_empty(temp)) << "left in the temporary folder";
  EXPECT_TRUE(HoldsOneRecord(records / "runs.jsonl", fault.Exit == 0 ? "done" : "error", fault.Exit));
  // Waiting is blocking: the updater's CPU stays idle while it waits out its limits.
  EXPECT_LT(run.CpuSeconds, 0.1 * run.WallSeconds + 0.5)
      << run.CpuSeconds << " s of CPU in " << run.WallSeconds << " s";
  if (fault.LineVanishes) {
    // The wait comes first: the simulator may still be ending when the updater returns, and its
    // path is looked at only after that.
    EXPECT_EQ(sim.WaitExit(5000), 0) << "the simulator ends when its line is cut";
    EXPECT_FALSE(std::filesystem::exists(sim.Path()));
  } else {
    EXPECT_TRUE(PortIsFree(sim.Path())) << "the port is free at once";
  }
  // The fault struck: a run that got past it ends as a run without it would.
  const bool faulty = std::count(fault.SimOptions.begin(), fault.SimOptions.end(), "--fault") > 0;
  // Rows that only set a class or version, such as LoggerVersion511, pass no "--fault" and need no
  // such line in the log.
  if (faulty) {
    std::ifstream logFile(simLog / "sim.log");
    // With parentheses instead of braces this would declare a function. A log that cannot be
    // opened reads as empty and fails the check below.
    const std::string logged{std::istreambuf_iterator<char>(logFile), std::istreambuf_iterator<char>()};
    EXPECT_NE(logged.find("fault: "), std::string::npos) << "the simulator never said its fault struck:\n" << logged;
  }
  std::filesystem::remove_all(temp);
  std::filesystem::remove_all(records);
  std::filesystem::remove_all(simLog);
}

// A place after @ returns in the cause: "silent@block:5" stops at "block 5 of 473". A damaged
// block 2 stops nothing there; it shows only at verification, where version word 261 is found
// instead of 266. Causes cut at "no answer in 10" leave the rest of the measured time open.
INSTANTIATE_TEST_SUITE_P(
    Cli, FaultMatrix,
    ::testing::Values(
        TFault{"LoggerSilent", {"--fault", "silent"}, 30,
               "logger identification: no valid reply to command 1 in 5 attempts; "
               "the last: 0 of 8 bytes came within 208 ms"},
        TFault{"LoggerWrongCrc", {"--fault", "bad-crc"}, 30,
               "logger identification: no valid reply to command 1 in 5 attempts; "
               "the last: the reply's checksum did not match"},
        TFault{"LoggerShortReplies", {"--fault", "short-reply"}, 30,
               "logger identification: no valid reply to command 1 in 5 attempts; "
               "the last: 7 of 8 bytes came within 208 ms"},
        TFault{"LoggerRefuses", {"--fault", "refuse"}, 41, "logger identification: the logger refused command 1"},
        TFault{"LoggerOfAnotherClass", {"--logger-class", "26136"}, 40,
               "logger identification: class 26136 version word 517; class 26135 from version word 512 expected"},
        TFault{"LoggerVersion511", {"--logger-version", "511"}, 40,
               "logger identification: class 26135 version word 511;"},
        TFault{"NoUpdateForTheModule", {"--update-class", "26154"}, 47,
               "update identity: update class 26154; 26153 or 26155 expected"},
        TFault{"NoPowerOnFrame", {"--fault", "no-por"}, 100, "power-on frame: no answer in 10"},
        TFault{"PowerOnOfAnotherType", {"--fault", "por-type"}, 102, "power-on frame: a frame of type "},
        TFault{"PowerOnTooShort", {"--fault", "por-short"}, 102, "power-on frame: "},
        TFault{"PowerOnFlagClear", {"--fault", "por-flag"}, 102, "power-on frame: its ready flag is clear"},
        TFault{"LongFrameFirst", {"--fault", "long-first"}, 102,
               "power-on frame: a frame of type 15 came; type 1 expected"},
        TFault{"AnswerErrorAtBlock3", {"--fault", "status11@block:3"}, 103, "block 3 of 473: status 11 (answer error)"},
        TFault{"RejectedBegin", {"--fault", "status12@begin"}, 104, "begin: status 12; 10 expected"},
        TFault{"SilentAtBlock5", {"--fault", "silent@block:5"}, 100, "block 5 of 473: no answer in 10"},
        TFault{"ChatterInsteadOfAnAnswer", {"--fault", "chatter@block:3"}, 100, "block 3 of 473: no answer in 10"},
        TFault{"ChatterBeforeEveryAnswer", {"--fault", "chatter"}, 0, nullptr},
        TFault{"BadChecksumAtEnd", {"--fault", "bad-crc@end"}, 101, "end: a long frame of "},
        TFault{"LineVanishesAtPowerOn", {"--fault", "vanish@por"}, 11,
               "power-on frame: the line went away: the logger was unplugged, or its adapter failed", true},
        TFault{"LineVanishesMidBlocks", {"--fault", "vanish@block:200"}, 11, "block 200 of 473: ", true},
        TFault{"LineVanishesAtEnd", {"--fault", "vanish@end"}, 11, "end: ", true},
        TFault{"DamagedBlock", {"--fault", "corrupt@block:2"}, 45,
               "verification: class 26153 version word 261; class 26153 version word 266 expected"},
        TFault{"ModuleKeepsOldFirmware", {"--fault", "keep-old"}, 45,
               "verification: class 26153 version word 261; class 26153 version word 266 expected"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A fault that strikes in the first update only, as a loose contact or a
// hiccup does: where the advice says to run the update again, the same
// logger, run again, takes the update.
struct THealingFault {
  const char* Name;
  std::vector<std::string> SimOptions;
  // The exit of the first update only; the second must end with 0.
  int Exit;
};

void PrintTo(const THealingFault& f, std::ostream* os) { *os << f.Name; }

// The lambda takes unsigned char because tolower is undefined for negative char values other than
// EOF.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// A fixture of its own, as TestWithParam is bound to one parameter type.
class RunAgain : public ::testing::TestWithParam<THealingFault> {};

TEST_P(RunAgain, TheAdviceToRunAgainHolds) {
  const THealingFault& fault = GetParam();
  // One simulator serves both updates, so the strikes used up in the first stay used up; a new one
  // would start the fault afresh.
  TSimProcess sim(fault.SimOptions);
  ASSERT_TRUE(sim.Ready());
  const std::vector<std::string> cli{BuiltProgram("cli/zot-update-cli"), "--port", sim.Path(), "--yes", "--json",
                                     "--max-repeats", "1", "--no-record"};
  const auto first = RunProgram(cli, 150);
  ASSERT_EQ(first.Exit, fault.Exit) << first.Err;
  const auto results = OfType(JsonLines(first.Out), "result");
  ASSERT_EQ(results.size(), 1u);
  const std::string next = results[0]["next_step"];
  // Compared in lower case, so the phrase may also begin a sentence.
  EXPECT_NE(Lower(next).find("run the update again"), std::string::npos) << next;
  const auto again = RunProgram(cli, 150);
  EXPECT_EQ(again.Exit, 0) << again.Err;
}

// The number after = is how often the fault strikes. For "bad-crc=10", 2 runs of 5 attempts use up
// all 10, so the first update ends with 30 and the second meets good replies. With fewer strikes
// the first update would get through; with more, the second would meet the rest.
INSTANTIATE_TEST_SUITE_P(
    Cli, RunAgain,
    ::testing::Values(
        // Five attempts in each of the two runs that --max-repeats 1 allows.
        THealingFault{"LoggerReplies", {"--fault", "bad-crc=10"}, 30},
        THealingFault{"LoggerRefusesOnce", {"--fault", "refuse=1"}, 41},
        THealingFault{"NoPowerOnFrame", {"--fault", "no-por=1"}, 100},
        THealingFault{"AnswerErrorAtBlock3", {"--fault", "status11@block:3=1"}, 103},
        THealingFault{"ModuleKeepsOldFirmware", {"--fault", "keep-old=1"}, 45}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
