#include <algorithm>
#include <filesystem>

#include "platform/uPortList.h"
#include "platform/uSmallFile.h"

namespace fs = std::filesystem;

namespace {

// The driver behind a tty: usb-serial adapters (ttyUSB) sit on the
// "usb-serial" bus, CDC ACM devices (ttyACM) are bound to "cdc_acm".
bool IsUsbSerial(const fs::path& tty) {
  std::error_code error;
  const fs::path device = tty / "device";
  if (!fs::exists(device, error)) return false;
  const auto subsystem = fs::read_symlink(device / "subsystem", error).filename();
  if (subsystem == "usb-serial") return true;
  const auto driver = fs::read_symlink(device / "driver", error).filename();
  return driver == "cdc_acm";
}

// The first line of a sysfs attribute, or empty; read as a small regular
// file, since a tree under SYSFS_PATH may hold anything.
std::string Attribute(const fs::path& file) { return FirstLineOfSmallFile(file); }

// The USB device above a tty's device: the nearest folder with idVendor
// (the tty's device is the adapter's port or its interface).
fs::path UsbDeviceOf(const fs::path& tty) {
  std::error_code error;
  fs::path at = fs::canonical(tty / "device", error);
  for (int up = 0; !error && up < 4 && !at.empty() && at != at.root_path(); ++up, at = at.parent_path())
    if (fs::exists(at / "idVendor", error)) return at;
  return {};
}

TPortInfo Identify(const fs::path& tty) {
  TPortInfo port;
  port.Name = tty.filename().string();
  std::error_code error;
  port.Driver = fs::read_symlink(tty / "device" / "driver", error).filename().string();
  const fs::path usb = UsbDeviceOf(tty);
  if (usb.empty()) return port;
  port.Vid = Attribute(usb / "idVendor");
  port.Pid = Attribute(usb / "idProduct");
  port.Manufacturer = Attribute(usb / "manufacturer");
  port.Product = Attribute(usb / "product");
  port.Serial = Attribute(usb / "serial");
  port.UsbPath = usb.filename().string();
  const std::string bus = Attribute(usb / "busnum"), device = Attribute(usb / "devnum");
  if (!bus.empty() && !device.empty()) port.Plugging = bus + ":" + device;
  return port;
}

// ttyUSB2 before ttyUSB10.
bool NaturalLess(const std::string& a, const std::string& b) {
  const auto digits = [](const std::string& s) { return s.find_first_of("0123456789"); };
  const auto da = digits(a), db = digits(b);
  if (da != std::string::npos && db != std::string::npos && a.compare(0, da, b, 0, db) == 0) {
    const std::string na = a.substr(da), nb = b.substr(db);
    if (na.size() != nb.size()) return na.size() < nb.size();
    return na < nb;
  }
  return a < b;
}

}  // namespace

std::vector<TPortInfo> ListSerialPorts(const std::string& sysfsRoot) {
  std::vector<TPortInfo> ports;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fs::path(sysfsRoot) / "class" / "tty", error))
    if (IsUsbSerial(entry.path())) ports.push_back(Identify(entry.path()));
  std::sort(ports.begin(), ports.end(), [](const TPortInfo& a, const TPortInfo& b) { return NaturalLess(a.Name, b.Name); });
  return ports;
}

std::string PortListSource(const std::string& sysfsRoot) { return (fs::path(sysfsRoot) / "class" / "tty").string(); }
