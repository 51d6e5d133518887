#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/posix/uFd.h"
#include "platform/posix/uPermissionAdvice.h"
#include "platform/uPortList.h"
#include "platform/uSerialPort.h"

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

std::vector<std::string> GetSerialPorts(const std::string& sysfsRoot) {
  std::vector<std::string> ports;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(fs::path(sysfsRoot) / "class" / "tty", error))
    if (IsUsbSerial(entry.path())) ports.push_back(entry.path().filename().string());
  std::sort(ports.begin(), ports.end(), NaturalLess);
  return ports;
}

std::string PermissionAdvice(const std::string& path, mode_t mode, gid_t group, const std::string& groupName) {
  const bool groupMayUse = (mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  if (groupMayUse && group != 0)
    return "Permission denied on " + path + ": join the group " + groupName + " (sudo usermod -aG " + groupName +
           " $USER), then log in again.";
  return "Permission denied on " + path +
         ": ask the administrator for access, or install the udev rule from the README for USB serial adapters.";
}

std::string DescribePortProblem(const std::string& name) {
  if (name.empty()) return "No port name was given.";
  const std::string path = SerialDevicePath(name);
  struct stat st{};
  if (stat(path.c_str(), &st) != 0)
    return "There is no device " + path + " (is the logger plugged in?).";
  if (access(path.c_str(), R_OK | W_OK) != 0 && errno == EACCES) {
    const group* owner = getgrgid(st.st_gid);
    return PermissionAdvice(path, st.st_mode, st.st_gid, owner ? owner->gr_name : std::to_string(st.st_gid));
  }
  // Held by another run: what its claim says.
  std::string held;
  if (SystemSerialPorts()->Claim(name, held)) return {};
  if (!held.empty()) return held;
  const TFd fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (fd.Get() < 0) return path + ": " + std::strerror(errno) + ".";
  return {};
}
