// The serial port list from a fake sysfs tree, and the kernel's device events.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/posix/uPermissionAdvice.h"
#include "platform/uPortEvents.h"
#include "platform/uPortList.h"
#include "tests/support/uTestFolder.h"

namespace {

namespace fs = std::filesystem;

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
    const std::string advice = PermissionAdvice("/dev/ttyUSB0", c.Mode, c.Group, c.Name);
    EXPECT_EQ(advice.rfind("Permission denied on /dev/ttyUSB0: ", 0), 0u) << advice;
    EXPECT_NE(advice.find(c.Says), std::string::npos) << std::oct << c.Mode << " " << c.Name << ": " << advice;
  }
}

class PortList : public ::testing::Test {
protected:
  void SetUp() override {
    FRoot = TestFolder("sysfs");
    fs::remove_all(FRoot);
    fs::create_directories(FRoot / "class" / "tty");
    fs::create_directories(FRoot / "bus" / "usb-serial");
    fs::create_directories(FRoot / "bus" / "usb" / "drivers" / "cdc_acm");
    fs::create_directories(FRoot / "bus" / "platform" / "drivers" / "serial8250");
  }
  void TearDown() override { fs::remove_all(FRoot); }

  // A tty whose device links to the given subsystem and driver (either may be empty).
  void AddTty(const std::string& name, const std::string& subsystem, const std::string& driver) {
    const fs::path tty = FRoot / "class" / "tty" / name;
    fs::create_directories(tty);
    if (subsystem.empty() && driver.empty()) return;
    const fs::path device = FRoot / "devices" / name;
    fs::create_directories(device);
    if (!subsystem.empty()) fs::create_directory_symlink(FRoot / "bus" / subsystem, device / "subsystem");
    if (!driver.empty()) fs::create_directory_symlink(FRoot / "bus" / driver, device / "driver");
    fs::create_directory_symlink(device, tty / "device");
  }

  fs::path FRoot;
};

TEST_F(PortList, UsbSerialAndAcmTtysInNaturalOrder) {
  AddTty("ttyUSB10", "usb-serial", "");
  AddTty("ttyUSB2", "usb-serial", "");
  AddTty("ttyACM0", "usb", "usb/drivers/cdc_acm");
  AddTty("ttyS0", "platform", "platform/drivers/serial8250");
  AddTty("tty0", "", "");
  EXPECT_EQ(GetSerialPorts(FRoot.string()), (std::vector<std::string>{"ttyACM0", "ttyUSB2", "ttyUSB10"}));
}

TEST_F(PortList, EmptyOrMissingTreeGivesNoPorts) {
  EXPECT_TRUE(GetSerialPorts(FRoot.string()).empty());
  EXPECT_TRUE(GetSerialPorts((FRoot / "nowhere").string()).empty());
}

std::string Event(std::initializer_list<const char*> fields) {
  std::string message;
  for (const char* field : fields) message.append(field).push_back('\0');
  return message;
}

TEST(PortEvents, OnlyTtysArrivingOrLeavingCount) {
  const struct {
    std::string Message;
    bool Change;
  } cases[] = {
      {Event({"add@/devices/usb1/1-1/ttyUSB0", "ACTION=add", "SUBSYSTEM=tty", "DEVNAME=ttyUSB0"}), true},
      {Event({"remove@/devices/usb1/1-1/ttyUSB0", "ACTION=remove", "SUBSYSTEM=tty"}), true},
      {Event({"change@/devices/usb1/1-1/ttyUSB0", "ACTION=change", "SUBSYSTEM=tty"}), false},
      {Event({"add@/devices/block/sdb", "ACTION=add", "SUBSYSTEM=block", "DEVTYPE=disk"}), false},
      {Event({"add@/devices/usb1/1-1", "ACTION=add", "SUBSYSTEM=usb"}), false},
      {std::string(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPortChange(c.Message.data(), c.Message.size()), c.Change) << c.Message;
}

}  // namespace
