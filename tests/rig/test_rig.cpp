// The updater on Debian's own kernel under QEMU, talking through the
// kernel's FTDI driver to an emulated FT232 whose far side is the simulated
// logger: what no pseudo-terminal can show (the driver's baud rates, sysfs,
// udev, a cable pulled and plugged back). Each case boots the guest with
// its script (tools/rig/cases) and reads the guest's console.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <string>
#include <thread>

#include "platform/posix/uFd.h"
#include "tests/support/uProcess.h"
#include "tests/support/uRigGuest.h"
#include "tests/support/uSimProcess.h"
#include "tests/support/uTestFolder.h"

namespace fs = std::filesystem;

namespace {

// With ZOT_RIG_SHOW set (./dev rig), each case prints the guest's console
// and the simulator's log, failing or not.
bool Showing() { return std::getenv("ZOT_RIG_SHOW") != nullptr; }

fs::path FreshFolder(const std::string& name) {
  const fs::path folder = TestFolder(name);
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// One boot of the guest on a case, with the simulator behind the adapter.
class TRig {
public:
  TRig(const std::string& caseName, const std::vector<std::string>& simOptions, const TRigBoot& boot = {})
      : FFolder(FreshFolder("rig-" + caseName)),
        FSim(simOptions, {}, (FFolder / "sim.log").string()),
        FMonitor((FFolder / "monitor").string()),
        FQemu(RigGuestCommand(ZOT_RIG_DIR, caseName, FSim.Path(), FMonitor, boot)) {}
  ~TRig() { fs::remove_all(FFolder); }

  bool SimReady() const { return FSim.Ready(); }
  // Waits for the guest's console to show the text (as often as asked); on
  // a timeout the console so far says why.
  ::testing::AssertionResult WaitFor(const std::string& text, int seconds, int times = 1) {
    if (FQemu.WaitForOutput(text, seconds * 1000, times)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no \"" << text << "\" within " << seconds << " s:\n" << FQemu.Printed();
  }
  // The whole console once the guest has powered off.
  std::string Ended(int seconds) {
    const std::string console = FQemu.Wait(seconds).Out;
    if (Showing())
      std::cout << "--- the guest's console\n" << console << "--- the simulator's log\n" << SimLog() << std::flush;
    return console;
  }
  // What the simulated logger did, as it logged it.
  std::string SimLog() const {
    std::ifstream log(FFolder / "sim.log");
    return {std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
  }
  // A command for QEMU's monitor (device_del ftdi pulls the cable); what
  // the monitor answered.
  std::string Monitor(const std::string& command) {
    TFd fd(socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, FMonitor.c_str(), sizeof address.sun_path - 1);
    if (connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return "cannot connect";
    const std::string line = command + "\n";
    if (write(fd.Get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) return "cannot write";
    // The monitor acts before the connection goes; its answer comes meanwhile.
    std::string answer;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    pollfd p{fd.Get(), POLLIN, 0};
    while (std::chrono::steady_clock::now() < until) {
      if (poll(&p, 1, 50) <= 0) continue;
      char buffer[512];
      const ssize_t n = read(fd.Get(), buffer, sizeof buffer);
      if (n <= 0) break;
      answer.append(buffer, static_cast<std::size_t>(n));
    }
    return answer;
  }
  void Pull() { EXPECT_EQ(Monitor("device_del ftdi").find("rror"), std::string::npos); }
  // Another adapter, with its own serial number and the logger at loggerPath
  // behind it, into the socket that the pulled one used.
  void PlugAnother(const std::string& loggerPath) {
    EXPECT_EQ(Monitor("chardev-add serial,id=other,path=" + fs::canonical(loggerPath).string()).find("rror"),
              std::string::npos);
    for (int attempt = 0; attempt < 30; ++attempt)
      if (Monitor("device_add usb-serial,chardev=other,id=other,serial=ZOT0002,bus=xhci.0,port=1").find("rror") ==
          std::string::npos)
        return;
    ADD_FAILURE() << "QEMU did not take the other adapter";
  }
  // QEMU refuses the adapter again until the pulled one has gone (its id
  // and its line still taken): try again for a few seconds.
  void PlugBack() {
    for (int attempt = 0; attempt < 30; ++attempt)
      if (Monitor(std::string("device_add ") + cRigAdapter).find("rror") == std::string::npos) return;
    ADD_FAILURE() << "QEMU did not take the adapter back";
  }

private:
  fs::path FFolder;
  TSimProcess FSim;
  std::string FMonitor;
  TRunningProgram FQemu;
};

// "rig: NAME ..." lines of the guest's scripts.
std::string RigLine(const std::string& console, const std::string& name) {
  std::smatch found;
  return std::regex_search(console, found, std::regex("rig: " + name + "[^\\r\\n]*")) ? found.str() : "";
}

double Seconds(const std::string& text, const std::string& before) {
  std::smatch found;
  if (!std::regex_search(text, found, std::regex(before + " *([0-9]+\\.[0-9]+)"))) return -1;
  return std::stod(found[1]);
}

TEST(Rig, TheAdapterIsFoundByEveryNameATechnicianUses) {
  TRig rig("identity", {});
  ASSERT_TRUE(rig.SimReady());
  const std::string console = rig.Ended(120);
  EXPECT_TRUE(std::regex_search(console, std::regex("ttyUSB0 +0403:6001 +QEMU USB SERIAL +ZOT0001 +1-1"))) << console;
  for (const char* port : {"/dev/ttyUSB0", "auto", "serial:ZOT0001", "usb:1-1",
                           "/dev/serial/by-id/usb-QEMU_QEMU_USB_SERIAL_ZOT0001-if00-port0"})
    EXPECT_EQ(RigLine(console, std::string("check ") + port + " "), std::string("rig: check ") + port + " exit 0")
        << console;
  // The link leads to the adapter, whose services are looked at as for its own name.
  EXPECT_EQ(Count(console, "services  ok       no system service would take the adapter over"), 5u) << console;
}

// What the udev rule promises on the FTDI tty: the logged-in user's, and
// ModemManager keeps off.
TEST(Rig, TheUdevRuleTagsTheFtdiTty) {
  TRig rig("udev-rule", {});
  ASSERT_TRUE(rig.SimReady());
  const std::string console = rig.Ended(120);
  EXPECT_TRUE(std::regex_search(console, std::regex("E: CURRENT_TAGS=.*:uaccess:"))) << console;
  EXPECT_NE(console.find("E: ID_MM_DEVICE_IGNORE=1"), std::string::npos) << console;
}

// Another program holds the port: the check names it and a run ends with
// 10; a user without access is told how to get it.
TEST(Rig, AHeldPortAndAUserWithoutAccess) {
  TRig rig("held-port", {});
  ASSERT_TRUE(rig.SimReady());
  const std::string console = rig.Ended(120);
  EXPECT_EQ(RigLine(console, "held check"), "rig: held check exit 82") << console;
  EXPECT_TRUE(std::regex_search(console, std::regex("/dev/ttyUSB0 is open in sleep \\(pid [0-9]+\\)"))) << console;
  EXPECT_EQ(RigLine(console, "held run"), "rig: held run exit 10") << console;
  EXPECT_EQ(RigLine(console, "guest check"), "rig: guest check exit 81") << console;
  EXPECT_NE(console.find("Permission denied on /dev/ttyUSB0"), std::string::npos) << console;
}

struct TPace {
  const char* Name;
  std::vector<std::string> SimOptions;
};
void PrintTo(const TPace& pace, std::ostream* os) { *os << pace.Name; }
class RigUpdate : public ::testing::TestWithParam<TPace> {};

// A whole update by an ordinary user, through the real driver and its baud
// rates; the adapter's latency is as it was once the program has ended.
TEST_P(RigUpdate, AWholeUpdateAsAnOrdinaryUser) {
  TRig rig("whole-update", GetParam().SimOptions);
  ASSERT_TRUE(rig.SimReady());
  const std::string console = rig.Ended(400);
  EXPECT_EQ(RigLine(console, "run exit"), "rig: run exit 0") << console;
  EXPECT_NE(console.find("Update WLAN LM-153 V1.10 succesfully completed."), std::string::npos) << console;
  const std::string before = RigLine(console, "latency before"), after = RigLine(console, "latency after");
  EXPECT_FALSE(before.empty()) << console;
  EXPECT_EQ(after.substr(after.rfind(' ')), before.substr(before.rfind(' '))) << console;
}

INSTANTIATE_TEST_SUITE_P(Rig, RigUpdate,
                         ::testing::Values(TPace{"Unpaced", {}}, TPace{"Paced", {"--pace"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The cable pulled mid-flash: the run ends with 11 within a second of the
// kernel's disconnect, with the advice for an incomplete module; plugged
// back, the update run again succeeds.
TEST(Rig, APullMidFlashEndsWith11AndARunAfterThePlugSucceeds) {
  TRig rig("pull-mid-flash", {"--pace"});
  ASSERT_TRUE(rig.SimReady());
  ASSERT_TRUE(rig.WaitFor("Progress 5%", 240));
  rig.Pull();
  ASSERT_TRUE(rig.WaitFor("rig: first run exit", 30));
  rig.PlugBack();
  const std::string console = rig.Ended(240);
  EXPECT_EQ(RigLine(console, "first run exit"), "rig: first run exit 11") << console;
  EXPECT_NE(console.find("The module's new firmware is incomplete"), std::string::npos) << console;
  const double disconnected = Seconds(console, "rig: disconnect at");
  const double ended = Seconds(console, "rig: first run ended at");
  EXPECT_GT(disconnected, 0) << console;
  EXPECT_LT(ended - disconnected, 1.0) << console;
  EXPECT_EQ(RigLine(console, "second run exit"), "rig: second run exit 0") << console;
}

// Pulled during the module's restart and plugged back: the run notices the
// hang-up, lets go of the name at once and says what became of the module;
// the adapter comes back under its old name and the next run succeeds.
TEST(Rig, APullDuringTheRestartIsSaidAndFreesTheName) {
  TRig rig("pull-during-restart", {});
  ASSERT_TRUE(rig.SimReady());
  ASSERT_TRUE(rig.WaitFor("Progress 99%", 240));
  std::this_thread::sleep_for(std::chrono::seconds(3));  // into the 25 s wait
  rig.Pull();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  rig.PlugBack();
  const std::string console = rig.Ended(240);
  EXPECT_EQ(RigLine(console, "first run exit"), "rig: first run exit 11") << console;
  EXPECT_NE(console.find("unplugged during the module's restart, so the new firmware could not be verified"),
            std::string::npos)
      << console;
  EXPECT_EQ(console.find("is the logger plugged in"), std::string::npos) << console;
  EXPECT_EQ(RigLine(console, "ttys"), "rig: ttys /dev/ttyUSB0") << console;
  EXPECT_EQ(RigLine(console, "second run exit"), "rig: second run exit 0") << console;
}

// A station: an adapter plugged in is updated, pulled and plugged in again
// is updated again.
TEST(Rig, AStationUpdatesAnAdapterEachTimeItIsPluggedIn) {
  TRig rig("station", {});
  ASSERT_TRUE(rig.SimReady());
  ASSERT_TRUE(rig.WaitFor("ttyUSB0: done", 240));
  rig.Pull();
  std::this_thread::sleep_for(std::chrono::seconds(2));  // the station looks twice a second
  rig.PlugBack();
  const std::string console = rig.Ended(240);
  EXPECT_NE(console.find("station: 2 of 2 runs succeeded"), std::string::npos) << console;
  EXPECT_EQ(RigLine(console, "station exit"), "rig: station exit 0") << console;
}

// A station whose adapter is pulled during the module's restart and plugged
// straight back: the adapter, under whatever name, gets its second run only
// once the first has ended (11), and that second run finds the new firmware
// and succeeds.
TEST(Rig, AStationGivesAReplugDuringARunNoSecondRunUntilThatRunHasEnded) {
  TRig rig("station-replug", {});
  ASSERT_TRUE(rig.SimReady());
  ASSERT_TRUE(rig.WaitFor("Progress 99%", 240));
  std::this_thread::sleep_for(std::chrono::seconds(3));  // into the 25 s wait
  rig.Pull();
  rig.PlugBack();
  const std::string console = rig.Ended(240);
  const std::size_t firstEnded = console.find("station: ttyUSB0: FAILED, error 11");
  ASSERT_NE(firstEnded, std::string::npos) << console;
  const std::size_t secondStarted = console.find("plugged in, updating", console.find("plugged in, updating") + 1);
  ASSERT_NE(secondStarted, std::string::npos) << console;
  EXPECT_LT(firstEnded, secondStarted) << console;
  EXPECT_NE(console.find("station: 1 of 2 runs succeeded"), std::string::npos) << console;
  EXPECT_EQ(RigLine(console, "station exit"), "rig: station exit 2") << console;
}

// Pulled during the module's restart, and another adapter with another
// logger plugged into the same socket: the port's socket name leads there
// now, yet the run ends with 11 and not a command reaches the other logger.
TEST(Rig, AnotherAdapterInTheSameSocketDuringTheRestartGetsNothing) {
  TRig rig("swap-during-restart", {});
  ASSERT_TRUE(rig.SimReady());
  const fs::path otherLog = FreshFolder("rig-other-logger") / "sim.log";
  const TSimProcess other({}, {}, otherLog.string());
  ASSERT_TRUE(other.Ready());
  ASSERT_TRUE(rig.WaitFor("Progress 99%", 240));
  std::this_thread::sleep_for(std::chrono::seconds(3));  // into the 25 s wait
  rig.Pull();
  rig.PlugAnother(other.Path());
  const std::string console = rig.Ended(240);
  EXPECT_EQ(RigLine(console, "run exit"), "rig: run exit 11") << console;
  EXPECT_EQ(console.find("succesfully completed"), std::string::npos) << console;
  // The other adapter has the socket's name: the freed ttyUSB0 once the run
  // has let go of it, else the next.
  EXPECT_TRUE(std::regex_match(RigLine(console, "link now"), std::regex("rig: link now /dev/ttyUSB[01]"))) << console;
  std::ifstream log(otherLog);
  const std::string logged{std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>()};
  EXPECT_EQ(logged.find("command"), std::string::npos) << "the other logger was spoken to:\n" << logged;
  fs::remove_all(otherLog.parent_path());
}

// The station's service as the package installs and enables it, hardened
// as shipped, under Debian's systemd as PID 1 (tools/rig/systemd): what
// systemd-analyze's rating cannot show is whether the device policy still
// lets the adapters through. Each case ends with the service stopped, its
// state ("rig: Result=...") and its journal.

// The journal part of the console: what the service did, in its order.
std::string StationJournal(const std::string& console) {
  const std::size_t start = console.find("rig: the station's journal");
  return start == std::string::npos ? std::string() : console.substr(start);
}

// Whether the texts come in this order, each after the one before.
::testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& parts) {
  std::size_t at = 0;
  for (const auto& part : parts) {
    const std::size_t found = text.find(part, at);
    if (found == std::string::npos)
      return ::testing::AssertionFailure() << "no \"" << part << "\" in order in:\n" << text;
    at = found + part.size();
  }
  return ::testing::AssertionSuccess();
}

// The module took the new firmware, and was asked for its version once it
// had restarted: the update, as the simulated logger saw it.
void ExpectUpdated(const std::string& simLog) {
  EXPECT_TRUE(InOrder(simLog, {"module: image verified, version 1.10", "module: running firmware version 1.10",
                               "logger: command 3, selector 0"}));
}

// No refusal of the adapter, no failure of the service, and it ended well.
void ExpectCleanService(const std::string& console, const std::string& journal, int restarts) {
  EXPECT_EQ(RigLine(console, "Result="),
            "rig: Result=success NRestarts=" + std::to_string(restarts) + " ActiveState=inactive")
      << console;
  for (const char* bad : {"Permission denied", "Failed with result", "timed out", "FAILED"})
    EXPECT_EQ(journal.find(bad), std::string::npos) << bad << " in:\n" << journal;
}

struct TStationBoot {
  const char* Name;
  bool Plugged;
};
void PrintTo(const TStationBoot& boot, std::ostream* os) { *os << boot.Name; }
class StationService : public ::testing::TestWithParam<TStationBoot> {};

// The adapter plugged in once the station waits, or there before it starts
// (its node made by the coldplug first, tools/rig/systemd/
// zot-rig-settled.service): either way it is updated.
TEST_P(StationService, UpdatesTheAdapter) {
  const TStationBoot boot = GetParam();
  TRig rig(boot.Plugged ? "present-before-start" : "plugged-after-boot", {},
           {.Systemd = true, .Plugged = boot.Plugged});
  ASSERT_TRUE(rig.SimReady());
  if (!boot.Plugged) {
    ASSERT_TRUE(rig.WaitFor("station: waiting for adapters", 240));
    rig.PlugBack();
  }
  const std::string console = rig.Ended(400);
  if (boot.Plugged) {
    EXPECT_TRUE(InOrder(console, {"rig: /dev/ttyUSB0 there before the station started", "station: waiting"}));
  }
  const std::string journal = StationJournal(console);
  EXPECT_TRUE(InOrder(journal, {"Started zot-update-station.service", "station: waiting for adapters matching 0403:6001",
                                "station: ttyUSB0 (QEMU USB SERIAL (ZOT0001)): plugged in, updating",
                                "station: ttyUSB0: done, Update WLAN LM-153 V1.10 succesfully completed.",
                                "Stopped zot-update-station.service"}));
  ExpectCleanService(console, journal, 0);
  ExpectUpdated(rig.SimLog());
}

INSTANTIATE_TEST_SUITE_P(Boot, StationService,
                         ::testing::Values(TStationBoot{"PluggedInAfterBoot", false},
                                           TStationBoot{"PresentBeforeItStarts", true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// What lets the policy through: usbserial loaded before the service starts
// (the package's modules-load.d file, and modprobe@usbserial that the unit
// wants). With both masked, char-ttyUSB names no device group when the
// service starts, and the adapter plugged in later is refused.
TEST(StationService, WithoutUsbserialLoadedFirstTheDevicePolicyRefusesTheAdapter) {
  TRig rig("usbserial-not-loaded", {},
           {.Systemd = true,
            .Plugged = false,
            .Arguments = "systemd.mask=systemd-modules-load.service systemd.mask=modprobe@usbserial.service"});
  ASSERT_TRUE(rig.SimReady());
  ASSERT_TRUE(rig.WaitFor("station: waiting for adapters", 240));
  rig.PlugBack();
  const std::string console = rig.Ended(400);
  EXPECT_TRUE(InOrder(StationJournal(console), {"plugged in, updating", "Permission denied on /dev/ttyUSB0",
                                                "station: ttyUSB0: FAILED, error 10"}));
  EXPECT_EQ(rig.SimLog().find("module: begin"), std::string::npos) << rig.SimLog();
}

// systemctl stop during the flash: the station takes no new adapter and
// lets the run end; the stop waits for it (the module's restart alone is
// 25 s) instead of cutting the write short.
TEST(StationService, AStopDuringAFlashWaitsForTheRun) {
  TRig rig("stop-mid-flash", {}, {.Systemd = true});
  ASSERT_TRUE(rig.SimReady());
  const std::string console = rig.Ended(400);
  const std::string journal = StationJournal(console);
  EXPECT_TRUE(InOrder(journal, {"Stopping zot-update-station.service", "Progress 99%"}));
  EXPECT_TRUE(InOrder(journal, {"plugged in, updating", "station: no new adapters now; the runs going on end first",
                                "Progress 99%", "station: ttyUSB0: done", "station: 1 of 1 runs succeeded",
                                "Stopped zot-update-station.service"}));
  EXPECT_GT(Seconds(console, "rig: stopped at") - Seconds(console, "rig: stopping at"), 20.0) << console;
  ExpectCleanService(console, journal, 0);
  ExpectUpdated(rig.SimLog());
}

// The program file replaced (an upgrade) while the station idles: at the
// next adapter it ends with 75, which the service counts as a clean end and
// starts again; the new station takes that adapter.
TEST(StationService, AReplacedProgramIsStartedAgainAndTakesTheNextAdapter) {
  TRig rig("replaced", {}, {.Systemd = true, .Plugged = false});
  ASSERT_TRUE(rig.SimReady());
  ASSERT_TRUE(rig.WaitFor("rig: program file replaced", 240));
  rig.PlugBack();
  const std::string console = rig.Ended(400);
  const std::string journal = StationJournal(console);
  EXPECT_TRUE(InOrder(journal, {"station: waiting for adapters", "this program's file was replaced",
                                "Main process exited, code=exited, status=75/", "Scheduled restart job",
                                "station: waiting for adapters", "plugged in, updating", "station: ttyUSB0: done",
                                "Stopped zot-update-station.service"}));
  ExpectCleanService(console, journal, 1);
  ExpectUpdated(rig.SimLog());
}

}  // namespace
