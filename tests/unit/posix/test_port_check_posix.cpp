// The preflight's checks on Linux that need a machine of their own: what a
// user without access is told, and the services that would take a port.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/posix/uPermissionAdvice.h"
#include "platform/uPortCheck.h"
#include "tests/support/uTestFolder.h"

namespace {

namespace fs = std::filesystem;

// The last two digits of the mode that matter are the group's: 020660 gives the group read and
// write, 020640 read only, 020600 nothing. The group is named only when it has both and is not
// group 0, so the root row with 020660 still ends at the administrator. EACCES with false stands
// for a caller outside the group.
TEST(PermissionAdvice, NamesAGroupOnlyWhereJoiningItGrantsAccess) {
  struct {
    mode_t Mode;
    gid_t Group;
    const char* Name;
    const char* Says;
  } cases[] = {
      {020660, 20, "dialout", "join the group dialout (sudo usermod -aG dialout $USER)"},
      {020600, 0, "root", "ask the administrator for access, or install the udev rule"},
      {020660, 0, "root", "ask the administrator for access, or install the udev rule"},
      {020640, 20, "dialout", "ask the administrator for access, or install the udev rule"},
      {020600, 20, "dialout", "ask the administrator for access, or install the udev rule"},
  };
  for (const auto& c : cases) {
    const std::string advice = PermissionAdvice("/dev/ttyUSB0", c.Mode, c.Group, c.Name, EACCES, false);
    // A result of 0 from rfind with start 0 means that the text begins with this prefix, not
    // merely that it contains it.
    EXPECT_EQ(advice.rfind("Permission denied on /dev/ttyUSB0: ", 0), 0u) << advice;
    EXPECT_NE(advice.find(c.Says), std::string::npos) << std::oct << c.Mode << " " << c.Name << ": " << advice;
  }
}

// A service's device policy refuses with EPERM a process that the file's
// permissions let in: joining the group it is in cannot help.
TEST(PermissionAdvice, ADevicePolicyIsNamedWhereTheGroupAlreadyGrantsAccess) {
  // All rows use 020660 and dialout, so only the error and the membership vary. Outside the group,
  // EPERM still points to a policy, and the advice then goes straight to it without a word on
  // membership. EACCES despite membership points to a security module instead.
  struct {
    int Error;
    bool InGroup;
    const char* Says;
  } cases[] = {
      {EPERM, true, "this process is in the group dialout, which may use it, yet a device policy (such as"},
      {EPERM, false, "/dev/ttyUSB0: a device policy (such as"},
      {EACCES, true, "this process is in the group dialout, which may use it, yet it is refused by a security module"},
  };
  for (const auto& c : cases) {
    const std::string advice = PermissionAdvice("/dev/ttyUSB0", 020660, 20, "dialout", c.Error, c.InGroup);
    EXPECT_EQ(advice.rfind("Permission denied on /dev/ttyUSB0: ", 0), 0u) << advice;
    EXPECT_NE(advice.find(c.Says), std::string::npos) << c.Error << " " << c.InGroup << ": " << advice;
    EXPECT_NE(advice.find("DevicePolicy= and DeviceAllow="), std::string::npos) << advice;
    // The mode alone would earn the advice to join dialout, as in the test above, so its absence
    // shows that the error or the membership overrides it.
    EXPECT_EQ(advice.find("join the group "), std::string::npos) << advice;
    EXPECT_NE(advice.find("joining a group does not help"), std::string::npos) << advice;
  }
}

// A machine of files: /proc with the services that run, udev's database and
// rules. The port is /dev/null, a character device that is always there.
class Services : public ::testing::Test {
protected:
  // Clears the folder first, because a run that broke off under the same process id may have left
  // services or rules in it. Process 1 gives the tree an entry that is neither of the services
  // under test.
  void SetUp() override {
    FRoot = TestFolder("services");
    fs::remove_all(FRoot);
    View.Proc = (FRoot / "proc").string();
    View.UdevData = (FRoot / "udev-data").string();
    View.UdevRules = {(FRoot / "rules").string()};
    for (const auto& dir : {View.Proc, View.UdevData, View.UdevRules[0]}) fs::create_directories(dir);
    Run("1", "systemd");
  }
  void TearDown() override { fs::remove_all(FRoot); }

  // Adds a running process in the form /proc gives it: a folder named by the process id whose comm
  // file holds the program's name and a line end.
  void Run(const std::string& pid, const std::string& program) {
    fs::create_directories(fs::path(View.Proc) / pid);
    std::ofstream(fs::path(View.Proc) / pid / "comm") << program << "\n";
  }
  // Replaces what the file held. The temporary stream closes at the end of the statement, so the
  // text is on disk before the next check reads it. The folder must exist, since a failed open
  // goes unnoticed here.
  void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }

  // A null adapter stands for a port that is not on a USB adapter.
  std::string Problem(const TPortInfo* adapter) { return PortServiceProblem("/dev/null", adapter, View); }

  fs::path FRoot;
  TSystemView View;
  TPortInfo Ch340{"ttyUSB0", "1a86", "7523", "", "USB Serial", "", "1-2", "ch341", ""};
  TPortInfo Ftdi{"ttyUSB0", "0403", "6001", "FTDI", "FT232R USB UART", "A1", "1-2", "ftdi_sio", ""};
};

// The steps build on one another in the same tree: no service, the service running, the rule file
// installed, the rule applied to the device. Only the first and the last leave the adapter without
// a problem.
TEST_F(Services, ModemManagerCountsUnlessTheUdevRuleKeepsItAway) {
  EXPECT_EQ(Problem(&Ftdi), "") << "no ModemManager";
  Run("812", "ModemManager");
  EXPECT_NE(Problem(&Ftdi).find("ModemManager runs and probes /dev/null"), std::string::npos);
  EXPECT_NE(Problem(&Ftdi).find("sudo systemctl stop ModemManager"), std::string::npos);
  EXPECT_NE(Problem(&Ftdi).find("install the udev rule from the user guide"), std::string::npos);
  EXPECT_EQ(Problem(nullptr), "") << "it probes USB adapters only";
  // The file holds nothing but a comment, so its presence changes the message but does not clear
  // the problem.
  Write(fs::path(View.UdevRules[0]) / "70-zot-update.rules", "# the package's rule\n");
  EXPECT_NE(Problem(&Ftdi).find("70-zot-update.rules is installed but not yet applied to it"), std::string::npos)
      << Problem(&Ftdi);
  // udev names its database entries by device number, and /dev/null is character device 1:3 on
  // Linux. The E: line carries the property that a rule has set on the device.
  Write(fs::path(View.UdevData) / "c1:3", "I:123\nE:ID_MM_DEVICE_IGNORE=1\nG:uaccess\n");
  EXPECT_EQ(Problem(&Ftdi), "") << "the udev rule keeps it away";
}

TEST_F(Services, BrlttyCountsWhereItsRulesNameTheAdapter) {
  // PRODUCT holds the ids in hex without leading zeros, so adapter 0403:6001 must be matched by
  // 403/6001, while ATTRS{idVendor} keeps all four digits. The last two rows claim nothing: one
  // names the other adapter, one is commented out.
  const struct {
    const char* Rules;
    const TPortInfo& Adapter;
    bool Claims;
  } cases[] = {
      {"ENV{PRODUCT}==\"1a86/7523/*\", ENV{BRLTTY_BRAILLE_DRIVER}=\"bm\", GOTO=\"brltty_usb_run\"\n", Ch340, true},
      {"ENV{PRODUCT}==\"403/6001/*\", GOTO=\"brltty_usb_run\"\n", Ftdi, true},
      {"SUBSYSTEMS==\"usb\", ATTRS{idVendor}==\"1a86\", ATTRS{idProduct}==\"7523\", GOTO=\"run\"\n", Ch340, true},
      {"ENV{PRODUCT}==\"1a86/7523/*\"\n", Ftdi, false},
      {"# ENV{PRODUCT}==\"403/6001/*\"\n", Ftdi, false},
  };
  for (const auto& c : cases) {
    // Each pass overwrites the same file, so just one row's rules are in force at a time.
    Write(fs::path(View.UdevRules[0]) / "85-brltty.rules", c.Rules);
    const std::string problem = Problem(&c.Adapter);
    if (c.Claims) {
      EXPECT_NE(problem.find("brltty is installed and claims adapters " + c.Adapter.Vid + ":" + c.Adapter.Pid),
                std::string::npos)
          << c.Rules << problem;
      EXPECT_NE(problem.find("sudo apt remove brltty"), std::string::npos) << problem;
    } else {
      EXPECT_EQ(problem, "") << c.Rules;
    }
  }
  fs::rename(fs::path(View.UdevRules[0]) / "85-brltty.rules", fs::path(View.UdevRules[0]) / "85-other.rules");
  // After the loop the file holds the commented-out row, which claims nothing under any name.
  // Writing the first row back, which did claim the Ch340, makes the file's name the only reason
  // for the empty result.
  Write(fs::path(View.UdevRules[0]) / "85-other.rules", cases[0].Rules);
  EXPECT_EQ(Problem(&Ch340), "") << "only brltty's own rules count";
}

}  // namespace
