#pragma once
// The serial ports to which a logger can be attached: the virtual COM ports
// of USB serial adapters, with what identifies each adapter.
#include <string>
#include <vector>

// One port and its adapter. Fields the system does not tell stay empty.
struct TPortInfo {
  std::string Name;          // what a run opens: "ttyUSB0", "COM5"
  std::string Vid, Pid;      // USB ids, four lower-case hex digits each
  std::string Manufacturer;
  std::string Product;
  std::string Serial;        // the adapter's serial number
  std::string UsbPath;       // bus and port chain, "1-1.2" (Linux) or the location path (Windows)
  std::string Driver;        // "ftdi_sio", "cdc_acm", "usbser"
  // This plugging of the adapter: differs each time it is plugged in, so a
  // pull and plug between two looks is still seen. "1:7", bus and device
  // number (Linux); empty where the system does not tell (Windows).
  std::string Plugging;
};

// Where sysfs is: $SYSFS_PATH as udev's tools honour it, else "/sys".
std::string SysfsRoot();

// On Linux: the ttys of USB serial and CDC ACM devices under
// sysfsRoot/class/tty, in a stable order. On Windows: the registry's serial
// device map, devices whose name begins with \device\vcp (sysfsRoot unused).
std::vector<TPortInfo> ListSerialPorts(const std::string& sysfsRoot = SysfsRoot());

// Where ListSerialPorts looks, for a person: "/sys/class/tty", the registry key.
std::string PortListSource(const std::string& sysfsRoot = SysfsRoot());

// The names alone, in the same order.
std::vector<std::string> GetSerialPorts(const std::string& sysfsRoot = SysfsRoot());
