#pragma once
// The rig's guest as QEMU boots it: Debian's kernel, our initramfs, and an
// emulated FT232 whose far side is a simulated logger's pseudo-terminal.
#include <string>
#include <vector>

// The adapter as it is plugged in: a pinned USB port keeps usb:1-1.
extern const char* const cRigAdapter;

// QEMU's command line for one boot on a case (tools/rig/cases/NAME.sh): the
// guest's console on standard output, the monitor on a Unix socket.
std::vector<std::string> RigGuestCommand(const std::string& rigDir, const std::string& caseName,
                                         const std::string& loggerPath, const std::string& monitorSocket);
