// Run control that the window and the CLI share.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>

#include "firmware/uFirmware.h"
#include "frontend/uRunControl.h"
#include "tests/support/uVirtualClock.h"
#include "tests/support/uTestFolder.h"
#include "worker/uBootloaderKinds.h"
#include "worker/uGlobals.h"

namespace {

// The run's state lies in globals such as CancelRequested and SelectedFirmware, which outlive a
// test. Resetting them on both sides keeps earlier tests out of these and these out of later ones.
class RunControl : public ::testing::Test {
protected:
  void SetUp() override { ResetGlobals(); }
  void TearDown() override { ResetGlobals(); }
};

TEST_F(RunControl, ARepeatWaitsThenStartsAndKeepsAPendingCancel) {
  struct {
    const char* Name;
    bool CancelBefore;
    bool CancelDuringWait;
    bool CancelAfter;
  } cases[] = {
      {"no cancel", false, false, false},
      {"cancel pending", true, false, true},
      {"cancel during the wait", false, true, true},
  };
  for (const auto& c : cases) {
    TVirtualClock clock;
    const uint64_t start = clock.Now();
    CancelRequested = c.CancelBefore;
    // The virtual clock calls this when the code under test sleeps, so the cancel arrives in the
    // middle of the wait without any real time passing.
    clock.OnSleep = [&](uint32_t) {
      if (c.CancelDuringWait) CancelRequested = true;
    };
    std::vector<uint64_t> startedAt;
    // The callback clears CancelRequested, so a cancel from before or during the wait survives
    // only if the function sets it again after the start.
    StartAgainAfterRepeatWait(clock, [&] {
      CancelRequested = false;  // as every start does
      startedAt.push_back(clock.Now());
    });
    // Comparing the whole vector checks two things: that there was exactly one start, and that it
    // came exactly cRepeatWaitMs after the call, even with a cancel pending.
    EXPECT_EQ(startedAt, std::vector<uint64_t>{start + cRepeatWaitMs}) << c.Name;
    EXPECT_EQ(CancelRequested, c.CancelAfter) << c.Name;
  }
}

// A name that opens as something other than a file: a pipe or a device.
std::string NotARegularFile(const std::filesystem::path& dir) {
#ifdef _WIN32
  (void)dir;
  return "NUL";
#else
  const auto fifo = dir / "fifo";
  // mkfifo fails on a path that exists, so a FIFO left by an earlier run has to go first.
  std::filesystem::remove(fifo);
  if (mkfifo(fifo.c_str(), 0600) != 0) throw std::runtime_error("cannot make a FIFO");
  return fifo.string();
#endif
}

TEST_F(RunControl, PreparingARunReadsTheDescriptionFileOrSaysWhyNot) {
  const auto dir = TestFolder("zot-run-control");
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "good.txt") << "bootloader=2\nbootloader version=1\nclass=26153\nversionH=1\nversionL=5\n"
                                     "platform=18\nprint=31\ndate=x\n";
  const std::string device = NotARegularFile(dir);
  struct {
    std::string File;
    bool Prepared;
    int32_t Selected;
    const char* Problem;
  } cases[] = {
      {"", true, -1, ""},
      {(dir / "good.txt").string(), true, 0, ""},
      {(dir / "missing.txt").string(), false, -1, "missing.txt"},
      {device, false, -1, "is not a regular file"},
  };
  for (const auto& c : cases) {
    // Set to 1 before each row, a value that no row expects, so that a selection left untouched
    // shows as a failure.
    SelectedFirmware = 1;
    std::string problem;
    EXPECT_EQ(PrepareRunFirmware(c.File, problem), c.Prepared) << c.File;
    EXPECT_EQ(SelectedFirmware, c.Selected) << c.File;
    EXPECT_NE(problem.find(c.Problem), std::string::npos) << c.File << ": " << problem;
  }
  // The rows after good.txt failed, yet the header still holds that file's versionL=5: a failed
  // preparation does not wipe the entry read before it.
  EXPECT_EQ(GetFileEntryHeader().zot_verL, 5);
  std::filesystem::remove_all(dir);
}

TEST(BootloaderKinds, TwoKindsWithTheirRestartAndCheck) {
  // Kinds 4 and 5 are known; their neighbours 3 and 6 and the extremes 0 and 0xFFFF have to give a
  // null pointer. In those rows the last two values are never compared, as the loop goes on to the
  // next row first.
  const struct {
    uint16_t Kind;
    bool Known;
    int RestartSeconds;
    bool ImageChecked;
  } cases[] = {{4, true, 25, true}, {5, true, 8, false}, {0, false, 0, false}, {3, false, 0, false},
               {6, false, 0, false}, {0xFFFF, false, 0, false}};
  for (const auto& c : cases) {
    const TBootloaderKind* kind = FindBootloaderKind(c.Kind);
    ASSERT_EQ(kind != nullptr, c.Known) << c.Kind;
    if (!kind) continue;
    EXPECT_EQ(kind->RestartSeconds, c.RestartSeconds) << c.Kind;
    EXPECT_EQ(kind->ImageChecked, c.ImageChecked) << c.Kind;
  }
}

}  // namespace
