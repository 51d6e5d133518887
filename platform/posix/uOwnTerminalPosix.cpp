/*
 * Tells whether a device is the terminal this program itself uses. Device numbers are compared,
 * not paths: first /dev/tty, then the standard streams, then the controlling terminal from
 * /proc/self/stat, which is found even when the streams are redirected.
 */
#include "platform/posix/uOwnTerminal.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <sstream>

#include "platform/uSmallFile.h"

bool IsOwnTerminal(dev_t device) {
  if (device == makedev(5, 0)) return true;  // /dev/tty
  for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    struct stat st{};
    if (isatty(fd) && fstat(fd, &st) == 0 && st.st_rdev == device) return true;
  }
  // The seventh field of /proc/self/stat, after the name in parentheses.
  const std::string stat = FirstLineOfSmallFile("/proc/self/stat");
  // The name may itself contain parentheses, so the last one counts.
  const auto name = stat.rfind(')');
  if (name == std::string::npos) return false;
  std::istringstream fields(stat.substr(name + 1));
  std::string state;
  long parent = 0, group = 0, session = 0;
  unsigned long tty = 0;
  if (!(fields >> state >> parent >> group >> session >> tty) || tty == 0) return false;
  // The minor number is split around the major: 34817 is 0x8801, major 136, minor 1.
  return device == makedev((tty >> 8) & 0xfff, (tty & 0xff) | ((tty >> 12) & 0xfff00));
}

std::string OwnTerminalText(const std::string& path) {
  return path + " is this program's own terminal, not a logger's port (a logger's port is a terminal device such "
                "as /dev/ttyUSB0).";
}
