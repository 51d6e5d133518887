// A kind-5 update through the real stand-in DFU tool, carried as the
// program's resource, against zot-logger-sim's DFU mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/uChecksums.h"
#include "frontend/uFailureAdvice.h"
#include "frontend/uUpdateProg.h"
#include "tests/support/uEventRecorder.h"
#include "tests/support/uSimProcess.h"
#include "tests/support/uTestCatalogue.h"
#include "tests/support/uTestFolder.h"
#include "worker/uExceptions1V0.h"
#include "worker/uGlobals.h"
#include "worker/uKECommThread.h"
#include "worker/uLoggerCommands.h"

namespace {

// Runs a kind-5 update of a 5000-byte package against the simulator.
std::shared_ptr<TEventRecorder> Kind5Update(const std::vector<std::string>& simOptions) {
  ResetGlobals();
  std::vector<std::string> options{"--module-kind", "5", "--dfu-version", "0x0201"};
  options.insert(options.end(), simOptions.begin(), simOptions.end());
  TSimProcess sim(options);
  EXPECT_TRUE(sim.Ready());
  static const std::vector<uint8_t> package = Kind5TestPackage();
  auto events = std::make_shared<TEventRecorder>();
  TWorkerSeams seams = MachineSeams(events, ProgramResources());
  seams.Catalogue = OneEntryCatalogue(cKind5TestHeader, package);
  TCommThread::Create<TKECommThread>(seams, 0, sim.Path(), nullptr);
  EXPECT_TRUE(events->WaitFinal(std::chrono::seconds(60)));
  return events;
}

TEST(DfuE2e, Kind5UpdateEndsWithTheNewVersionVerified) {
  const auto events = Kind5Update({});
  const auto finals = events->Finals();
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_EQ(finals[0].Code, cEV_DONE);
  EXPECT_EQ(events->ValuesOf(cEV_VERSION).back(), 0x0201);
  EXPECT_EQ(events->ValuesOf(cEV_PROGRESS).back(), 99);
  std::vector<std::string> texts;
  for (const auto& e : events->Events())
    if (e.Code == cEV_TEXT) texts.push_back(e.Text);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "complete");
  EXPECT_EQ(texts[texts.size() - 2], "Device programmed.");
}

}  // namespace

namespace {

// The module's state follows what the tool reported, and the check after
// the restart that finds the old version says the old firmware runs: never
// "written" for a transfer that did not take.
TEST(DfuE2e, AToolThatDidNotGetThroughLeavesTheModuleAsItWas) {
  const struct {
    const char* Fault;
    TModuleState Module;
    const char* Advice;
  } cases[] = {
      // Refused at its end: the whole package went over, and did not take.
      {"dfu-bad-package", TModuleState::Untouched, "The module kept its old firmware."},
      // Never answered: not a byte of the package was taken.
      {"dfu-silent", TModuleState::BootloaderStarted, "Nothing was written: the module keeps its old firmware."},
  };
  for (const auto& c : cases) {
    const auto events = Kind5Update({"--fault", c.Fault});
    const auto finals = events->Finals();
    ASSERT_EQ(finals.size(), 1u) << c.Fault;
    EXPECT_EQ(finals[0].Code, cEV_ERROR) << c.Fault;
    EXPECT_EQ(finals[0].Value, 45) << c.Fault;
    EXPECT_EQ(finals[0].Module, c.Module) << c.Fault;
    const std::string next =
        FailureAdvice(45, finals[0].Module, finals[0].Step.Name(), finals[0].Text, "", TLineKind::Local).NextStep;
    EXPECT_EQ(next.rfind(c.Advice, 0), 0u) << c.Fault << ": " << next;
    bool toldWhy = false;
    for (const auto& e : events->Events()) toldWhy |= e.Code == cEV_TEXT && e.Text.find("Error:") == 0;
    EXPECT_TRUE(toldWhy) << c.Fault << ": the tool's own failure line is reported";
  }
}

}  // namespace

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Tells the simulated logger at path to hand its line to its module, as an
// update does before the DFU tool runs: its module then takes a package
// from whoever opens the line.
bool HandOverTheLine(const std::string& path, const fs::path& log) {
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  termios tio{};
  tcgetattr(fd, &tio);
  cfmakeraw(&tio);
  cfsetspeed(&tio, B9600);
  tcsetattr(fd, TCSANOW, &tio);
  uint8_t frame[8] = {static_cast<uint8_t>(0x80 | cHandOverLine), cRadioModule};
  frame[7] = CommandCrc8(frame, 7);
  const bool written = write(fd, frame, sizeof frame) == static_cast<ssize_t>(sizeof frame);
  bool waiting = false;
  for (int i = 0; written && !waiting && i < 100; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    waiting = Slurp(log).find("waiting for the DFU tool") != std::string::npos;
  }
  close(fd);
  return waiting;
}

// The port's name is pointed at another logger, also waiting for a DFU
// tool, at the moment the tool starts: the tool still writes the logger
// this run holds, and the other one gets nothing.
TEST(DfuE2e, TheToolWritesTheHeldLoggerWhereverThePortsNameLeadsByThen) {
  ResetGlobals();
  const fs::path folder = TestFolder("dfu-repointed");
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::vector<std::string> kind5{"--module-kind", "5", "--dfu-version", "0x0201"};
  TSimProcess held(kind5, (folder / "held").string(), (folder / "held.log").string());
  TSimProcess other(kind5, (folder / "other").string(), (folder / "other.log").string());
  ASSERT_TRUE(held.Ready() && other.Ready());
  ASSERT_TRUE(HandOverTheLine(other.Path(), folder / "other.log"));
  const fs::path name = folder / "logger";
  fs::create_symlink(held.Path(), name);

  // The tool the run starts points the name elsewhere, then is the real tool.
  const std::string tool = "#!/bin/sh\nln -s '" + other.Path() + "' '" + (folder / "moved").string() + "' && mv -T '" +
                           (folder / "moved").string() + "' '" + name.string() + "' && exec '" +
                           BuiltProgram("sim/zot_ble_dfu") + "' \"$@\"\n";
  static const std::vector<uint8_t> package = Kind5TestPackage();
  auto events = std::make_shared<TEventRecorder>();
  TWorkerSeams seams = MachineSeams(events, std::make_shared<const TResources>(std::vector<TResource>{
                                                {"UPDATE_PROG", reinterpret_cast<const uint8_t*>(tool.data()), tool.size()}}));
  seams.Catalogue = OneEntryCatalogue(cKind5TestHeader, package);
  TCommThread::Create<TKECommThread>(seams, 0, name.string(), nullptr);
  ASSERT_TRUE(events->WaitFinal(std::chrono::seconds(60)));

  EXPECT_EQ(fs::read_symlink(name), other.Path()) << "the name was not pointed elsewhere";
  EXPECT_EQ(Slurp(folder / "other.log").find("DFU start"), std::string::npos) << Slurp(folder / "other.log");
  EXPECT_NE(Slurp(folder / "held.log").find("DFU package verified"), std::string::npos) << Slurp(folder / "held.log");
  // Written, and then not checked: the name leads to another logger.
  const auto end = events->Finals().at(0);
  EXPECT_EQ(end.Value, cEX_PORT_IO);
  EXPECT_EQ(end.Text, DeviceReplacedText(name.string()));
  EXPECT_EQ(end.Module, TModuleState::Written);
  fs::remove_all(folder);
}

}  // namespace
