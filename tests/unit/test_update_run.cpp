// Whole update runs of TKECommThread on the in-process simulated logger and
// module, on virtual time.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "frontend/uFailureAdvice.h"
#include "frontend/uRunSession.h"
#include "sim/uSimOptions.h"
#include "tests/support/uTestCatalogue.h"
#include "tests/support/uTestFolder.h"
#include "tests/support/uWorkerFixture.h"
#include "worker/uExceptions1V0.h"
#include "worker/uKECommThread.h"

namespace {

using TBytes = std::vector<uint8_t>;

// Runs one worker per test against the simulated device and reads the outcome from two records:
// the events the worker posted and the raw frames it wrote to the port. Device, catalogue and
// option globals have to be set before Update, which returns only after the run's final event or a
// failed wait.
class UpdateRun : public WorkerFixture {
protected:
  void Update() {
    TCommThread::Create<TKECommThread>(Seams(), cCmd, TSimPorts::cPortName, nullptr);
    // A failed ASSERT leaves only this helper, not the test that called it, so the test's own
    // checks still run after a wait that timed out.
    ASSERT_TRUE(Events->WaitFinal());
  }

  std::vector<int> Codes() {
    std::vector<int> codes;
    for (const auto& e : Events->Events()) codes.push_back(e.Code);
    return codes;
  }

  // The write requests sent to the module: offset and block length of each.
  std::vector<std::pair<uint32_t, uint32_t>> WriteRequests() {
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    for (const auto& w : Ports->Writes) {
      // A write request has eight bytes before its data and two after it, so a frame of exactly 10
      // bytes is a block of length 0 and still counts.
      if (w.size() >= 10 && w[0] == 0x78 && w[3] == 0x0E) {
        // The offset is little-endian: 00 60 07 00 gives 0x00076000, which is 483328. The top byte
        // is widened to unsigned first because shifting it as an int could reach the sign bit.
        const uint32_t offset = w[4] | w[5] << 8 | w[6] << 16 | static_cast<uint32_t>(w[7]) << 24;
        blocks.emplace_back(offset, static_cast<uint32_t>(w.size() - 10));
      }
    }
    return blocks;
  }

  // Counts the 8-byte frames that open with the command and its top bit set: CommandsSent(3, 1)
  // looks for 0x83 with 1 in the third byte. The default selector of -1 accepts whatever the third
  // byte holds.
  std::size_t CommandsSent(uint8_t command, int selector = -1) {
    std::size_t count = 0;
    for (const auto& w : Ports->Writes)
      if (w.size() == 8 && w[0] == (command | 0x80) && (selector < 0 || w[2] == selector)) ++count;
    return count;
  }
};

TEST_F(UpdateRun, SuccessfulKind4RunPostsTheReferenceOrder) {
  Update();
  ExpectEnd(cEV_DONE, cCmd);
  // The first class and version are the logger's; the update class, platform and print follow,
  // then the class and version of the firmware the module runs. The order matters here, since
  // front ends get the same codes for the logger and the module and can tell them apart only by
  // position.
  std::vector<int> expected = {cEV_CLASS,   cEV_VERSION, cEV_UPDATE_CLASS, cEV_PLATFORM, cEV_PRINT,
                               cEV_CLASS,   cEV_VERSION, cEV_PRINT,        cEV_PLATFORM, cEV_CHECK,
                               cEV_UPDATE,  cEV_TEXT,    cEV_TEXT};
  // Each percent from 1 to 99 is posted once, although far more blocks than that go out. 100 is
  // not posted; the final event stands for it.
  for (int percent = 1; percent <= 99; ++percent) expected.push_back(cEV_PROGRESS);
  expected.insert(expected.end(), {cEV_CLASS, cEV_VERSION, cEV_DONE});
  EXPECT_EQ(Codes(), expected);
  // In order: the logger's version, the module's before the write and the module's after the
  // restart, 0x010A being V1.10.
  EXPECT_EQ(Events->ValuesOf(cEV_VERSION), (std::vector<int32_t>{0x0205, 0x0105, 0x010A}));
  EXPECT_EQ(Events->ValuesOf(cEV_CHECK), std::vector<int32_t>{1});
  EXPECT_EQ(SelectedFirmware, 1);
  EXPECT_EQ(Device->ModuleVersion(), 0x010A) << "the module verified the image it got";
  // The restart wait is announced once writing has ended, before the module is asked again.
  const int afterWriting = static_cast<int>(expected.size()) - 3;
  // The recorder notes how many events came before the wait. Of the 115 expected, the last three
  // (class, version, done) follow the restart, so the wait is announced after 112.
  EXPECT_EQ(Events->RestartWaits(), (std::vector<TEventRecorder::TRestartWait>{{afterWriting, 25}}));
  // The logger is read at 9600, the module is written at 57600, and the port is opened again at
  // 9600 to check the result.
  EXPECT_EQ(Ports->OpenBauds, (std::vector<int>{9600, 57600, 9600}));
}

TEST_F(UpdateRun, BuiltInImageGoesOutIn473Blocks) {
  Update();
  const auto blocks = WriteRequests();
  ASSERT_EQ(blocks.size(), 473u);
  // The blocks must follow on without a gap or a repeat, each starting 1024 bytes after the one
  // before. 472 full blocks reach offset 483328, and the last one brings the 913 bytes that
  // remain.
  for (std::size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i].first, i * 1024);
  EXPECT_EQ(blocks.back(), std::make_pair(483328u, 913u));
  EXPECT_EQ(Events->ValuesOf(cEV_PROGRESS).back(), 99);
  // Bytes 8 to 11 are the stored size, little-endian: 91 63 07 00 is 0x00076391, or 484241, the
  // same as 472 * 1024 + 913. The begin request and the blocks therefore agree on the length.
  const TBytes begin{0x78, 0x09, 0x00, 0x0C, 0x54, 0xF9, 0x0B, 0x00, 0x91, 0x63, 0x07, 0x00, 0x61, 0x2C};
  EXPECT_NE(std::find(Ports->Writes.begin(), Ports->Writes.end(), begin), Ports->Writes.end());
}

TEST_F(UpdateRun, WaitsTwentyFiveSecondsForTheRestart) {
  int seconds = 0;
  // Only sleeps of exactly one second are counted, since the restart wait is made of those;
  // shorter or longer sleeps elsewhere in the run add nothing.
  Clock->OnSleep = [&](uint32_t ms) { seconds += ms == 1000; };
  Update();
  EXPECT_EQ(seconds, 25);
}

// A catalogue with one kind-4 entry of the given stored bytes.
std::shared_ptr<const TCatalogue> CatalogueOfStoredSize(const TBytes& stored) {
  // The 4 is the bootloader kind and has to match the module's, or the entry would not be chosen
  // and no block would go out.
  return OneEntryCatalogue(TBl3FileHeader{26153, 1, 10, 18, 31, "test", 4, 0}, stored);
}

TEST_F(UpdateRun, StoredSizeOfWholeBlocksEndsWithAFullBlock) {
  const TBytes stored(2048, 0x55);
  Catalogue = CatalogueOfStoredSize(stored);
  Update();
  // 2048 bytes are exactly two blocks: no empty third block may follow, though a stored size of 0
  // does send one empty block.
  EXPECT_EQ(WriteRequests(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1024}, {1024, 1024}}));
  // Not a valid image: the module keeps its firmware and the check says so.
  ExpectEnd(cEV_ERROR, cEX_UPDATE_FAILED);
}

TEST_F(UpdateRun, StoredSizeZeroStillSendsOneEmptyBlock) {
  const TBytes stored;
  Catalogue = CatalogueOfStoredSize(stored);
  Update();
  EXPECT_EQ(WriteRequests(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}}));
  // Both lengths in the begin request are 0. The comparison stops after 12 of the 14 bytes,
  // leaving the two trailing ones out.
  const TBytes begin{0x78, 0x09, 0x00, 0x0C, 0, 0, 0, 0, 0, 0, 0, 0};
  bool sawBegin = false;
  for (const auto& w : Ports->Writes) sawBegin |= w.size() == 14 && TBytes(w.begin(), w.begin() + 12) == begin;
  EXPECT_TRUE(sawBegin);
}

// One row of the outcome table: the simulator options that set the scene, and what the run must
// end with. Rows are built by position, so a new field belongs at the end with a default, as
// Logged has.
struct TOutcome {
  const char* Name;
  std::vector<std::string> SimOptions;  // as zot-logger-sim takes them
  int32_t Error;                        // 0: cEV_DONE
  TModuleState Module;                  // what became of the module
  // The final event is left out of this list, because the test drops it from the recorded codes
  // before it compares.
  std::vector<int> Codes;               // the information events, in order; empty: not checked
  const char* Logged = nullptr;         // what the simulator logs as its fault strikes; null: no fault
};

// GoogleTest finds this function by its name and type and prints the row's name with it when a
// test fails, instead of the bytes of the struct.
void PrintTo(const TOutcome& c, std::ostream* os) { *os << c.Name; }

class Outcomes : public UpdateRun, public ::testing::WithParamInterface<TOutcome> {};

TEST_P(Outcomes, EndWithTheirSingleFinalEvent) {
  // The options go through the same parser as the simulator's command line, so a row reads as a
  // user would type it.
  UseDevice(ParseSimOptions(GetParam().SimOptions).Config);
  Update();
  if (GetParam().Error == 0) ExpectEnd(cEV_DONE, cCmd);
  else ExpectEnd(cEV_ERROR, GetParam().Error);
  EXPECT_EQ(Events->Finals()[0].Module, GetParam().Module);
  // Each fault's log line shows that it struck: a fault that the run gets
  // past ends as no fault would.
  const auto& simOptions = GetParam().SimOptions;
  const bool fault = std::find(simOptions.begin(), simOptions.end(), "--fault") != simOptions.end();
  // This works both ways: a row with --fault must name its log line, and a row without one must
  // not. A fault that never struck can then not pass as a run that ended well.
  ASSERT_EQ(GetParam().Logged != nullptr, fault) << "a fault's row names its log line, and only a fault's";
  if (fault) {
    EXPECT_NE(DeviceLog->Text().find(GetParam().Logged), std::string::npos) << DeviceLog->Text();
  }
  if (!GetParam().Codes.empty()) {
    auto codes = Codes();
    // The last code is the final event, already checked above; the row lists only what came before
    // it.
    codes.pop_back();
    EXPECT_EQ(codes, GetParam().Codes);
  }
}

// The codes of a run that has identified logger and module but not yet looked for a matching
// entry; cEV_CHECK would come next.
const std::vector<int> cIdentified = {cEV_CLASS, cEV_VERSION, cEV_UPDATE_CLASS, cEV_PLATFORM, cEV_PRINT,
                                      cEV_CLASS, cEV_VERSION, cEV_PRINT,        cEV_PLATFORM};

// Takes the list by value, so the shared cIdentified stays as it is while a row adds its own
// codes.
std::vector<int> Then(std::vector<int> codes, std::initializer_list<int> more) {
  codes.insert(codes.end(), more);
  return codes;
}

// The module state follows how far the run got. A failure at the power-on frame or the begin
// request leaves BootloaderStarted; one at a block or at the end request leaves BeingWritten. A
// run that ends with the old firmware still in the module, as after a damaged block, is Untouched.
// Short frames before an answer are skipped, but short frames instead of it end in a timeout.
// Names may hold only letters, digits and underscores, as GoogleTest builds the test names from
// them.
INSTANTIATE_TEST_SUITE_P(
    UpdateRun, Outcomes,
    ::testing::Values(
        // The logger and the module as identified.
        TOutcome{"OtherLoggerClass", {"--logger-class", "26136"}, cEX_WRONG_LOGGER, TModuleState::Untouched,
                 {cEV_CLASS, cEV_VERSION}},
        TOutcome{"LoggerVersion511", {"--logger-version", "511"}, cEX_WRONG_LOGGER, TModuleState::Untouched,
                 {cEV_CLASS, cEV_VERSION}},
        TOutcome{"UpdateClass26154", {"--update-class", "26154"}, cEX_NO_UPDATE, TModuleState::Untouched,
                 {cEV_CLASS, cEV_VERSION, cEV_UPDATE_CLASS, cEV_PLATFORM, cEV_PRINT}},
        TOutcome{"UnknownPlatformMatchesNothing", {"--update-platform", "99"}, cEX_NO_UPDATE, TModuleState::Untouched,
                 Then(cIdentified, {cEV_CHECK})},
        TOutcome{"NoEntryForThisPrint", {"--update-print", "32"}, cEX_NO_UPDATE, TModuleState::Untouched,
                 Then(cIdentified, {cEV_CHECK})},
        TOutcome{"UnknownModuleFirmware", {"--module-class", "0"}, 0, TModuleState::Verified, {}},
        TOutcome{"ModuleKeepsItsOldVersion", {"--fault", "keep-old"}, cEX_UPDATE_FAILED, TModuleState::Untouched, {},
                 "fault: the module keeps its old firmware"},
        // The logger's faults.
        TOutcome{"LoggerRefuses", {"--fault", "refuse"}, cEX_LOGGER_NOT_READY, TModuleState::Untouched, {},
                 "logger: fault: the refusal bit set in the reply"},
        // The module bootloader's faults.
        TOutcome{"NoPowerOnFrame", {"--fault", "no-por"}, cEX_KE_TIMEOUT, TModuleState::BootloaderStarted, {},
                 "module: fault: no power-on frame"},
        TOutcome{"PowerOnOfAnotherType", {"--fault", "por-type"}, cEX_KE_POR, TModuleState::BootloaderStarted, {},
                 "module: fault: a power-on frame of another type"},
        TOutcome{"PowerOnTooShort", {"--fault", "por-short"}, cEX_KE_POR, TModuleState::BootloaderStarted, {},
                 "module: fault: a power-on frame of total length 9"},
        TOutcome{"PowerOnFlagClear", {"--fault", "por-flag"}, cEX_KE_POR, TModuleState::BootloaderStarted, {},
                 "module: fault: a power-on frame with flag bit 0 clear"},
        TOutcome{"LongFrameFirst", {"--fault", "long-first"}, cEX_KE_POR, TModuleState::BootloaderStarted, {},
                 "module: fault: a long frame instead of the power-on frame"},
        TOutcome{"Status11AtBlock3", {"--fault", "status11@block:3"}, cEX_KE_ANSWER, TModuleState::BeingWritten, {},
                 "module: fault: status 11 at block 3"},
        TOutcome{"Status12AtBegin", {"--fault", "status12@begin"}, cEX_KE_REJECT, TModuleState::BootloaderStarted, {},
                 "module: fault: status 12 at the begin request"},
        TOutcome{"Status0AtEnd", {"--fault", "status0@end"}, cEX_KE_REJECT, TModuleState::BeingWritten, {},
                 "module: fault: status 0 at the end request"},
        TOutcome{"SilentAtBlock5", {"--fault", "silent@block:5"}, cEX_KE_TIMEOUT, TModuleState::BeingWritten, {},
                 "module: fault: silent at block 5"},
        TOutcome{"BadAnswerChecksumAtEnd", {"--fault", "bad-crc@end"}, cEX_KE_CRC, TModuleState::BeingWritten, {},
                 "module: fault: bad answer checksum at the end request"},
        TOutcome{"LineVanishesAtPowerOn", {"--fault", "vanish@por"}, cEX_PORT_IO, TModuleState::BootloaderStarted, {},
                 "module: fault: the line vanishes instead of the power-on frame"},
        TOutcome{"LineVanishesAtBlock2", {"--fault", "vanish@block:2"}, cEX_PORT_IO, TModuleState::BeingWritten, {},
                 "module: fault: the line vanishes at block 2"},
        TOutcome{"LineVanishesAtEnd", {"--fault", "vanish@end"}, cEX_PORT_IO, TModuleState::BeingWritten, {},
                 "module: fault: the line vanishes at the end request"},
        TOutcome{"DamagedBlock", {"--fault", "corrupt@block:2"}, cEX_UPDATE_FAILED, TModuleState::Untouched, {},
                 "module: fault: block 2 damaged on the way"},
        TOutcome{"ShortFramesBetweenRequestAndAnswer", {"--fault", "chatter"}, 0, TModuleState::Verified, {},
                 "module: fault: short frames before the answers, from "},
        TOutcome{"ShortFramesInsteadOfAnAnswer", {"--fault", "chatter@block:3"}, cEX_KE_TIMEOUT,
                 TModuleState::BeingWritten, {}, "module: fault: short frames instead of the answer at block 3"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(UpdateRun, UnknownModuleFirmwareSkipsThePlatformQuery) {
  TSimConfig config;
  config.ModuleClass = 0;
  UseDevice(config);
  Update();
  // Class 0 means the module does not know its own firmware. This is an event and not an error:
  // the outcome table has the same case ending verified.
  EXPECT_EQ(Events->ValuesOf(cEV_RADIO_UNKNOWN), std::vector<int32_t>{0});
  EXPECT_EQ(CommandsSent(3, 1), 0u);
}

TEST_F(UpdateRun, UpdateClass26154ReadsNoModuleIdentity) {
  TSimConfig config;
  config.UpdateClass = 26154;
  UseDevice(config);
  Update();
  // The run stops after the update class, platform and print, so neither the query for the running
  // firmware nor the search for an entry takes place.
  EXPECT_EQ(CommandsSent(3, 0), 0u);
  EXPECT_TRUE(Events->ValuesOf(cEV_CHECK).empty());
}

TEST_F(UpdateRun, UnknownPlatformArrivesAs65535) {
  TSimConfig config;
  config.UpdatePlatform = 99;
  UseDevice(config);
  Update();
  // The first platform event is the update platform. A platform that is not known is reported as
  // 0xFFFF; the run still reaches the check and then finds no entry.
  EXPECT_EQ(Events->ValuesOf(cEV_PLATFORM).front(), 65535);
}

TEST_F(UpdateRun, FileEntryAloneIsCheckedWhenSelected) {
  // Naming an entry beforehand limits the search to it. The same module finds entry 1 when nothing
  // is named, yet with 0 the run ends without a match and leaves -1 behind.
  SelectedFirmware = 0;
  Update();
  EXPECT_EQ(Events->ValuesOf(cEV_CHECK), std::vector<int32_t>{0});
  ExpectEnd(cEV_ERROR, cEX_NO_UPDATE);
  EXPECT_EQ(SelectedFirmware, -1);
}

TEST_F(UpdateRun, WithoutTheClassCheckAnEntryOfAnotherClassIsChosen) {
  TSimConfig config;
  config.UpdateClass = 26155;  // production class; the entry is of class 26153
  UseDevice(config);
  // With the check off, class 26155 no longer rules out an entry of class 26153; the next test has
  // the same module with the check left on.
  CheckClass = false;
  Update();
  ExpectEnd(cEV_DONE, cCmd);
}

TEST_F(UpdateRun, WithTheClassCheckTheSameModuleFindsNothing) {
  TSimConfig config;
  config.UpdateClass = 26155;
  UseDevice(config);
  Update();
  ExpectEnd(cEV_ERROR, cEX_NO_UPDATE);
}

TEST_F(UpdateRun, EntryOfAnotherBootloaderKindIsNeverChosen) {
  // Everything but the kind, 3 instead of 4, is as in an entry that the module does take.
  Catalogue = OneEntryCatalogue(TBl3FileHeader{26153, 1, 10, 18, 31, "", 3, 0});
  Update();
  ExpectEnd(cEV_ERROR, cEX_NO_UPDATE);
}

TEST_F(UpdateRun, ReadInfoOnlyStopsBeforeWriting) {
  ReadInfoOnly = true;
  Update();
  ExpectEnd(cEV_ERROR, cEX_INFO_ONLY);
  auto codes = Codes();
  // The code before the final one is the check, so the run went as far as choosing an entry. It
  // ends as an error event all the same, with cEX_INFO_ONLY as its reason.
  EXPECT_EQ(codes[codes.size() - 2], cEV_CHECK);
  EXPECT_EQ(CommandsSent(2), 0u);
}

TEST_F(UpdateRun, ReadInfoOnlyWithoutAMatchReportsNoUpdate) {
  TSimConfig config;
  config.UpdatePrint = 32;
  UseDevice(config);
  ReadInfoOnly = true;
  Update();
  // A missing match is told before the read-only end: the user learns that there is no update, not
  // just that nothing was written.
  ExpectEnd(cEV_ERROR, cEX_NO_UPDATE);
}

// Only a module that reports the chosen entry's class and version is left
// as it is; the check comes before anything is handed to the module.
TEST_F(UpdateRun, SkipCurrentLeavesOnlyAModuleThatRunsTheEntry) {
  struct TCase {
    const char* Name;
    uint16_t ModuleClass, ModuleVersion;
    bool Written;
  };
  // The version is compared for equality, not for order: a module at 0x010B is newer than the
  // entry's 0x010A and is written all the same.
  for (const TCase& c : {TCase{"current", 26153, 0x010A, false}, TCase{"older", 26153, 0x0105, true},
                         TCase{"newer", 26153, 0x010B, true}, TCase{"another class", 26155, 0x010A, true},
                         TCase{"unknown to itself", 0, 0, true}}) {
    SCOPED_TRACE(c.Name);
    ResetGlobals();
    // Each case needs its own recorder: with the old one, the final event of the case before would
    // end the wait at once and be read as this case's result.
    Events = std::make_shared<TEventRecorder>();
    TSimConfig config;
    config.ModuleClass = c.ModuleClass;
    config.ModuleVersion = c.ModuleVersion;
    UseDevice(config);
    SkipCurrent = true;
    Update();
    if (c.Written) {
      ExpectEnd(cEV_DONE, cCmd);
      continue;
    }
    ExpectEnd(cEV_ERROR, cEX_INFO_ONLY);
    EXPECT_EQ(Events->Finals()[0].Text, "The module already runs WLAN LM-153 V1.10: nothing was written.");
    EXPECT_EQ(Events->Finals()[0].Module, TModuleState::Untouched);
    EXPECT_EQ(CommandsSent(2), 0u);
  }
}

TEST_F(UpdateRun, CancelDuringTheRestartWaitEndsAtTheNextSecond) {
  int seconds = 0;
  Clock->OnSleep = [&](uint32_t ms) {
    // The count goes up only on one-second sleeps, as the second half of the condition runs only
    // if the first holds. The request comes during the third sleep, and a total of three shows
    // that no fourth began.
    if (ms == 1000 && ++seconds == 3) CancelRequested = true;
  };
  Update();
  ExpectEnd(cEV_ERROR, cEX_CANCELLED);
  EXPECT_EQ(seconds, 3);
}

TEST_F(UpdateRun, PortThatDoesNotReopenAfterTheWrite) {
  Ports->OpensAllowed = 2;  // 9600 and 57600; the reopen at 9600 fails
  Update();
  ExpectEnd(cEV_ERROR, cEX_PORT_NOT_READY);
  // The failed open is recorded too: three attempts, of which two succeeded.
  EXPECT_EQ(Ports->OpenBauds.size(), 3u);
}

// Another logger on the same name (a by-path link follows the socket) is
// never read as the one written.
TEST_F(UpdateRun, ALoggerSwappedDuringTheRestartWaitEndsWith11AndIsNotVerified) {
  Clock->OnSleep = [&](uint32_t ms) {
    // The port still opens under its name after this; only the identity behind the name has
    // changed, and the run has to notice that before it reads.
    if (ms == 1000) Ports->DeviceIdentity = "sim device 2";
  };
  Update();
  ExpectEnd(cEV_ERROR, cEX_PORT_IO);
  EXPECT_EQ(Events->Finals()[0].Text, DeviceReplacedText(TSimPorts::cPortName));
  EXPECT_TRUE(Events->Finals()[0].DeviceReplaced);
  const auto codes = Codes();
  const auto update = std::find(codes.begin(), codes.end(), cEV_UPDATE);
  // The search starts at cEV_UPDATE because the class events before it belong to the
  // identification. A successful run posts another one after the write, and here there must be
  // none.
  EXPECT_EQ(std::find(update, codes.end(), cEV_CLASS), codes.end()) << "a module was read after the write";
}

// A cable pulled during the restart wait ends the run at the next second
// with the line closed (the adapter plugged back gets its old name), and
// says that what was written could not be verified.
TEST_F(UpdateRun, AnAdapterPulledDuringTheRestartWaitEndsWith11AtOnce) {
  int seconds = 0;
  Clock->OnSleep = [&](uint32_t ms) {
    if (ms == 1000 && ++seconds == 3) Ports->Unplugged = true;
  };
  Update();
  ExpectEnd(cEV_ERROR, cEX_PORT_IO);
  EXPECT_EQ(seconds, 3) << "the wait went on after the line hung up";
  // The two opens are 9600 for reading and 57600 for writing; the third, for the check, must not
  // be tried on a line that is gone.
  EXPECT_EQ(Ports->OpenBauds.size(), 2u) << "the port was opened again";
  const auto end = Events->Finals()[0];
  EXPECT_EQ(end.Step.Kind, TRunStepKind::RestartWait);
  EXPECT_NE(end.Text.find("unplugged during the module's restart"), std::string::npos) << end.Text;
  // Builds the advice from the fields of the final event, so the event has to carry the state, the
  // step and the text that lead to this sentence.
  const std::string next = FailureAdvice(end.Value, end.Module, end.Step.Name(), end.Text, "", TLineKind::Local).NextStep;
  EXPECT_EQ(next, "The new firmware was written. Plug the logger in again if it is not, then run the update again: "
                  "it checks the new firmware.");
}

TEST_F(UpdateRun, SilentLoggerEndsWithRepeat) {
  TSimConfig config;
  config.Silent = cAlways;
  UseDevice(config);
  Update();
  // A logger that stays silent gives cEV_REPEAT and not an error: the worker asks to be started
  // again and leaves the decision to its caller. The session tests below follow that path.
  ExpectEnd(cEV_REPEAT, cCmd);
}

// Hands every event on, and lets a test act on the worker's thread once
// writing has ended, before the restart wait.
class TWritingEndsHook final : public TEventSink {
public:
  TWritingEndsHook(std::shared_ptr<TEventSink> inner, std::function<void()> hook)
      : FInner(std::move(inner)), FHook(std::move(hook)) {}
  void Post(TWorkerEvent event) override { FInner->Post(std::move(event)); }
  void PostRestartWait(int seconds) override {
    // The hook runs before the event is passed on and before the worker starts to wait, so a
    // logger it plugs in is in place when the port is opened again.
    FHook();
    FInner->PostRestartWait(seconds);
  }

private:
  std::shared_ptr<TEventSink> FInner;
  std::function<void()> FHook;
};

// Whole runs as a front end runs them: the session starts each worker,
// and starts one again after the logger kept silent.
class SessionRun : public UpdateRun {
protected:
  void SetUp() override {
    UpdateRun::SetUp();
    // The session starts its workers through this global, so it has to be set before Run. TearDown
    // clears it before the base class takes its own parts down.
    CommThreadClass = &TCommThread::Create<TKECommThread>;
    FDir = TestFolder("session-run");
    // Records from an earlier run would otherwise be found by the tests that search the file.
    std::filesystem::remove_all(FDir);
  }
  void TearDown() override {
    CommThreadClass = nullptr;
    std::filesystem::remove_all(FDir);
    UpdateRun::TearDown();
  }

  // The run's result, its events handed to the session as they come.
  TRunResult Run(const std::function<void()>& whenWritingEnds, const std::function<void(int)>& starting) {
    TWorkerSeams seams = Seams();
    // The wrapper passes each event to the same recorder, so the loop below can read from Events
    // what the session's workers post.
    seams.Events = std::make_shared<TWritingEndsHook>(Events, whenWritingEnds);
    TRunView view;
    view.Starting = starting;
    std::optional<TRunResult> result;
    view.Finished = [&](const TRunResult& r) { result = r; };
    TRunSession session(seams, TRunRecorder(FDir / "runs.jsonl", "test"), view);
    session.Start(TSimPorts::cPortName);
    // The limit is in real time, not virtual. If it passes, a default result is returned and the
    // test's expectations report the failure.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Events gives the whole list so far on each turn, and handled remembers how much of it the
    // session has had. Each event thus reaches the session once and in order, on this thread.
    for (std::size_t handled = 0; !result && std::chrono::steady_clock::now() < deadline;) {
      const auto events = Events->Events();
      while (handled < events.size() && !result) session.OnEvent(events[handled++]);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    while (TCommThread::RunningWorkers() > 0) std::this_thread::yield();
    // No worker runs any more at this point, so none can still call a hook that refers to the
    // caller's variables.
    return result.value_or(TRunResult{});
  }

  std::string Record() const {
    std::ifstream in(FDir / "runs.jsonl");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::filesystem::path FDir;
};

// The logger written goes silent after its restart; by the start-over the
// port's name leads to another logger. The start-over keeps the run's
// lease: the other logger is never opened, and the run ends with the
// module written and not verified, as the first attempt left it.
TEST_F(SessionRun, AStartOverNeverReachesAnotherDevice) {
  TSimConfig silent;
  silent.Silent = cAlways;
  auto other = std::make_shared<TSimLogger>(TSimConfig{});
  std::size_t writesBeforeOther = 0;
  // The silent logger takes the place of the written one under the same identity, so the lease
  // still holds and the first attempt ends with a request to repeat. Only the second attempt meets
  // a different identity.
  const TRunResult result = Run([&] { Ports->Plug(std::make_shared<TSimLogger>(silent), Ports->DeviceIdentity); },
                                [&](int attempt) {
                                  if (attempt != 2) return;
                                  Ports->Plug(other, "sim device 2");
                                  // Taken after the swap and before the second attempt sends
                                  // anything, so an equal count at the end proves that the other
                                  // logger got no byte.
                                  writesBeforeOther = Ports->Writes.size();
                                });
  EXPECT_EQ(result.Result, TRunOutcome::Failed);
  EXPECT_EQ(result.Error, cEX_PORT_IO);
  EXPECT_EQ(result.Advice.Cause, DeviceReplacedText(TSimPorts::cPortName));
  EXPECT_EQ(result.Module, TModuleState::Written);
  EXPECT_EQ(Ports->Writes.size(), writesBeforeOther) << "a byte went to the other logger";
  EXPECT_EQ(other->ModuleVersion(), 0x0105) << "the other logger's module was written";
  const std::string record = Record();
  // 11 is the number of cEX_PORT_IO in the record.
  EXPECT_NE(record.find(R"("result": "error", "error": 11)"), std::string::npos) << record;
  EXPECT_NE(record.find(R"("module_state": "written")"), std::string::npos) << record;
}

// A start-over on the leased logger whose bootloader then fails: what the
// first attempt wrote is still in the module, whatever the second began.
TEST_F(SessionRun, AStartOverThatFailsKeepsWhatAnEarlierAttemptWrote) {
  TSimConfig silent;
  silent.Silent = cAlways;
  TSimConfig noPowerOn;
  noPowerOn.Por = TPorFault::Missing;
  noPowerOn.PorTimes = cAlways;
  // The second attempt gets as far as the bootloader and times out there. Taken alone it would end
  // as BootloaderStarted, but the session keeps the Written of the first attempt.
  const TRunResult result = Run([&] { Ports->Plug(std::make_shared<TSimLogger>(silent), Ports->DeviceIdentity); },
                                [&](int attempt) {
                                  if (attempt == 2)
                                    Ports->Plug(std::make_shared<TSimLogger>(noPowerOn), Ports->DeviceIdentity);
                                });
  EXPECT_EQ(result.Error, cEX_KE_TIMEOUT);
  EXPECT_EQ(result.Module, TModuleState::Written);
  EXPECT_EQ(result.Advice.NextStep.rfind("The new firmware was written.", 0), 0u) << result.Advice.NextStep;
}

// The same logger after the start-over: the run goes on with it and ends
// verified.
TEST_F(SessionRun, AStartOverOnTheLeasedDeviceGoesOn) {
  int writes = 0;
  const TRunResult result = Run(
      [&] {
        // The second write ends on the logger that is already plugged in, so it is left there to
        // be checked.
        if (++writes > 1) return;
        TSimConfig silentOnce;
        // The silence is limited, unlike cAlways: it lasts long enough to end the first attempt,
        // and the start-over then gets its answers. This logger holds the old firmware, so the
        // start-over writes again, which makes two writes.
        silentOnce.Silent = {5};
        Ports->Plug(std::make_shared<TSimLogger>(silentOnce), Ports->DeviceIdentity);
      },
      [](int) {});
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(result.Result, TRunOutcome::Written) << result.Detail;
  EXPECT_EQ(result.Module, TModuleState::Verified);
}

// Written, then silent at the check; the start-over finds the module
// current. With --skip-current that read is the check: the run wrote the
// module, and the record's module before the write is the first attempt's.
TEST_F(SessionRun, AStartOverThatFindsItsOwnWriteCurrentEndsWritten) {
  SkipCurrent = true;
  TSimConfig writtenButSilent;
  // The replacement reports the entry's version, as the module would after the write, so the
  // start-over finds nothing left to do.
  writtenButSilent.ModuleVersion = 0x010A;
  writtenButSilent.Silent = {5};
  const TRunResult result = Run(
      [&] { Ports->Plug(std::make_shared<TSimLogger>(writtenButSilent), Ports->DeviceIdentity); }, [](int) {});
  // A single run that skips a current module ends with cEX_INFO_ONLY and nothing written. Here the
  // session knows of the earlier write and counts the run as written and verified.
  EXPECT_EQ(result.Result, TRunOutcome::Written) << result.Detail;
  EXPECT_EQ(result.Module, TModuleState::Verified);
  const std::string record = Record();
  EXPECT_NE(record.find(R"("outcome": "written")"), std::string::npos) << record;
  // 261 is 0x0105, the version read before the first attempt wrote; 266 is 0x010A. Had the
  // start-over's reading replaced the first one, both would be 266.
  EXPECT_NE(record.find(R"("module_before": {"class": 26153, "version": 261,)"), std::string::npos) << record;
  EXPECT_NE(record.find(R"("module_after": {"class": 26153, "version": 266,)"), std::string::npos) << record;
}

}  // namespace
