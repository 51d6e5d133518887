#pragma once
// A sysfs tree in a test folder, shaped as the kernel shapes it for USB
// serial adapters, to stand in for hardware (SYSFS_PATH points tools at it).
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/uTestFolder.h"

class TFakeSysfs {
public:
  explicit TFakeSysfs(const std::string& name) : Root(TestFolder(name)) {
    std::filesystem::remove_all(Root);
    for (const char* dir : {"class/tty", "bus/usb-serial/drivers/ftdi_sio", "bus/usb/drivers/cdc_acm",
                            "bus/platform/drivers/serial8250"})
      std::filesystem::create_directories(Root / dir);
  }
  ~TFakeSysfs() { std::filesystem::remove_all(Root); }
  TFakeSysfs(const TFakeSysfs&) = delete;
  TFakeSysfs& operator=(const TFakeSysfs&) = delete;

  struct TAdapter {
    std::string Tty;      // "ttyUSB0", "ttyACM0"
    std::string UsbPath;  // "1-1.2"
    std::string Vid, Pid, Manufacturer, Product, Serial;
  };

  // ttyUSB: the tty's device is the usb-serial port below the interface;
  // ttyACM: the tty's device is the interface, bound to cdc_acm.
  // devnum: the kernel's number for this plugging, on bus 1.
  void AddAdapter(const TAdapter& a, const std::string& devnum = "") {
    namespace fs = std::filesystem;
    const fs::path usb = Root / "devices/pci0000:00/0000:00:14.0/usb1" / a.UsbPath;
    const fs::path interface = usb / (a.UsbPath + ":1.0");
    fs::create_directories(interface);
    for (const auto& [file, value] : {std::pair{"idVendor", a.Vid}, {"idProduct", a.Pid}, {"manufacturer", a.Manufacturer},
                                      {"product", a.Product}, {"serial", a.Serial}, {"devnum", devnum},
                                      {"busnum", devnum.empty() ? "" : "1"}})
      if (!value.empty()) std::ofstream(usb / file) << value << "\n";
    fs::path device = interface;
    if (a.Tty.rfind("ttyACM", 0) == 0) {
      fs::create_directory_symlink(Root / "bus/usb/drivers/cdc_acm", interface / "driver");
    } else {
      device = interface / a.Tty;
      fs::create_directories(device);
      fs::create_directory_symlink(Root / "bus/usb-serial", device / "subsystem");
      fs::create_directory_symlink(Root / "bus/usb-serial/drivers/ftdi_sio", device / "driver");
    }
    fs::create_directories(Root / "class/tty" / a.Tty);
    fs::create_directory_symlink(device, Root / "class/tty" / a.Tty / "device");
  }

  // The adapter at usbPath pulled and plugged back faster than anyone
  // looked: only the kernel's number for the device tells.
  void PlugAgain(const std::string& usbPath, const std::string& devnum) {
    std::ofstream(Root / "devices/pci0000:00/0000:00:14.0/usb1" / usbPath / "devnum") << devnum << "\n";
  }

  // A tty of no USB adapter, e.g. the board's own serial port.
  void AddBoardPort(const std::string& tty) {
    namespace fs = std::filesystem;
    const fs::path device = Root / "devices/platform/serial8250" / tty;
    fs::create_directories(device);
    fs::create_directory_symlink(Root / "bus/platform", device / "subsystem");
    fs::create_directories(Root / "class/tty" / tty);
    fs::create_directory_symlink(device, Root / "class/tty" / tty / "device");
  }

  const std::filesystem::path Root;
};
