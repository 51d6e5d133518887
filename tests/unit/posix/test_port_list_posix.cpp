// The serial port list from a fake sysfs tree, and the kernel's device events.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "platform/uPortEvents.h"
#include "platform/uPortList.h"
#include "tests/support/uFakeSysfs.h"

namespace {

namespace fs = std::filesystem;

// Two adapters of one kind told apart by serial number and USB path, a CDC
// ACM device, and ports that hold no logger.
class PortList : public ::testing::Test {
protected:
  // The adapters go in out of order, so a sorted list cannot come from the order of creation. Only
  // ttyUSB2 gets a number, the 7. The board port ttyS0 and the console tty0 must not appear in the
  // list.
  void SetUp() override {
    Sysfs.AddAdapter({"ttyUSB10", "1-1.3", "0403", "6001", "FTDI", "FT232R USB UART", "B2"});
    Sysfs.AddAdapter({"ttyUSB2", "1-1.2", "0403", "6001", "FTDI", "FT232R USB UART", "A1"}, "7");
    Sysfs.AddAdapter({"ttyACM0", "3-4", "2341", "0043", "", "Logger Bridge", ""});
    Sysfs.AddBoardPort("ttyS0");
    std::filesystem::create_directories(Sysfs.Root / "class/tty/tty0");
  }
  // GoogleTest makes a new fixture object for each test, so a test may damage its tree without
  // touching another's expectations.
  TFakeSysfs Sysfs{"sysfs"};
};

TEST_F(PortList, UsbSerialAndAcmTtysInNaturalOrderWithTheirAdapters) {
  const auto ports = ListSerialPorts(Sysfs.Root.string());
  ASSERT_EQ(ports.size(), 3u);
  // Numbers compare by value: ttyUSB2 comes before ttyUSB10, where plain text order would put the
  // 10 first.
  EXPECT_EQ(GetSerialPorts(Sysfs.Root.string()), (std::vector<std::string>{"ttyACM0", "ttyUSB2", "ttyUSB10"}));
  // Index 1 is the first of the two FTDI adapters, since ttyACM0 sorts ahead of both.
  const TPortInfo& first = ports[1];
  EXPECT_EQ(first.Name, "ttyUSB2");
  EXPECT_EQ(first.Vid + ":" + first.Pid, "0403:6001");
  EXPECT_EQ(first.Manufacturer, "FTDI");
  EXPECT_EQ(first.Product, "FT232R USB UART");
  EXPECT_EQ(first.Serial, "A1");
  EXPECT_EQ(first.UsbPath, "1-1.2");
  EXPECT_EQ(first.Driver, "ftdi_sio");
  // The 7 is the number that SetUp gave this adapter.
  EXPECT_EQ(first.Plugging, "1:7");
  EXPECT_EQ(ports[2].Plugging, "") << "a device without a number is no plugging of its own";
  EXPECT_EQ(ports[2].Serial, "B2");
  EXPECT_EQ(ports[2].UsbPath, "1-1.3");
  EXPECT_EQ(ports[0].Product, "Logger Bridge");
  EXPECT_EQ(ports[0].Driver, "cdc_acm");
  EXPECT_EQ(ports[0].Serial, "") << "an adapter without a serial number";
}

TEST_F(PortList, TheTreeIsWhereSysfsPathSays) {
  // The variable holds for the whole process, so it must be unset again before the default is
  // checked. The checks in between are EXPECTs, which carry on after a failure and so still reach
  // unsetenv.
  setenv("SYSFS_PATH", Sysfs.Root.c_str(), 1);
  EXPECT_EQ(ListSerialPorts().size(), 3u);
  EXPECT_EQ(PortListSource(), (Sysfs.Root / "class" / "tty").string());
  unsetenv("SYSFS_PATH");
  EXPECT_EQ(SysfsRoot(), "/sys");
}

// A tree under SYSFS_PATH may hold anything: an attribute that is a FIFO
// must not hang the list, nor a huge one bloat it.
TEST_F(PortList, AnAttributeThatIsNoSmallFileIsLeftEmpty) {
  // The USB device behind ttyUSB2, which is entry 1 of the list.
  const fs::path usb = Sysfs.Root / "devices/pci0000:00/0000:00:14.0/usb1/1-1.2";
  fs::remove(usb / "product");
  // The regular file had to go first, as mkfifo fails on an existing name. A plain blocking open
  // of a FIFO for reading waits for a writer, and none ever comes here.
  ASSERT_EQ(mkfifo((usb / "product").c_str(), 0600), 0);
  fs::resize_file(usb / "serial", 64 * 1024 * 1024);
  const auto start = std::chrono::steady_clock::now();
  const auto ports = ListSerialPorts(Sysfs.Root.string());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[1].Product, "");
  EXPECT_EQ(ports[1].Serial, "");
  // The port stays in the list and keeps its readable attributes; only the two bad ones are blank.
  EXPECT_EQ(ports[1].Vid, "0403");
}

TEST(PortListEmpty, EmptyOrMissingTreeGivesNoPorts) {
  const TFakeSysfs empty("sysfs-empty");
  EXPECT_TRUE(ListSerialPorts(empty.Root.string()).empty());
  EXPECT_TRUE(ListSerialPorts((empty.Root / "nowhere").string()).empty());
}

// Builds a message as the kernel sends it: fields back to back, each ended by a NUL. Event({"a",
// "b"}) gives the four bytes a, NUL, b, NUL.
std::string Event(std::initializer_list<const char*> fields) {
  std::string message;
  for (const char* field : fields) message.append(field).push_back('\0');
  return message;
}

// A change needs both an add or remove action and the tty subsystem. The remove row has no
// DEVNAME, so that field is not required, and an empty message counts as no change.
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
  // The size goes along because the NULs inside the message would end a C string after its first
  // field.
  for (const auto& c : cases) EXPECT_EQ(IsPortChange(c.Message.data(), c.Message.size()), c.Change) << c.Message;
}

}  // namespace
