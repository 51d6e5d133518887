#pragma once
// The rig's guest as QEMU boots it: Debian's kernel, our initramfs, and an
// emulated FT232 whose far side is a simulated logger's pseudo-terminal.
#include <string>
#include <vector>

// The adapter as it is plugged in: a pinned USB port keeps usb:1-1.
extern const char* const cRigAdapter;

// Which guest boots: the busybox one (tools/rig/init), or the one with
// systemd as PID 1 and the station's service installed (tools/rig/systemd);
// with the adapter plugged in from the start, or left for the monitor.
struct TRigBoot {
  bool Systemd = false;
  bool Plugged = true;
  std::string Arguments;  // more for the kernel's command line
};

// QEMU's command line for one boot on a case (tools/rig/cases/NAME.sh, or
// the systemd guest's case NAME): the guest's console on standard output,
// the monitor on a Unix socket.
std::vector<std::string> RigGuestCommand(const std::string& rigDir, const std::string& caseName,
                                         const std::string& loggerPath, const std::string& monitorSocket,
                                         const TRigBoot& boot = {});
