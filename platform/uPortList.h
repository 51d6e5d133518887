#pragma once
// The serial ports to which a logger can be attached: the virtual COM ports
// of USB serial adapters.
#include <string>
#include <vector>

// On Linux: the ttys of USB serial and CDC ACM devices found under
// sysfsRoot/class/tty, in a stable order. On Windows: the registry's serial
// device map, devices whose name begins with \device\vcp (sysfsRoot unused).
std::vector<std::string> GetSerialPorts(const std::string& sysfsRoot = "/sys");

// Why a port cannot be opened, as far as the system tells: no such device,
// no permission (with the group to join), in use. Empty when unknown.
std::string DescribePortProblem(const std::string& name);
