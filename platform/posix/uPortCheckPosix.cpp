/*
 * Explains in words why a serial port cannot be used; an empty string means there is nothing to
 * report. DescribePortProblem goes step by step: the name must lead to a serial line, access must
 * be granted, then a claim is tried and given up, and only a claim that fails without a reason
 * leads to a plain open for its error. The holder and service checks read processes, udev's
 * records and its rules below the paths of a TSystemView. TPosixPorts::Claim in turn relies on
 * NoSerialLineProblem and PortHolderProblem.
 */
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

#include "platform/posix/uFd.h"
#include "platform/posix/uOwnTerminal.h"
#include "platform/posix/uPermissionAdvice.h"
#include "platform/uPortCheck.h"
#include "platform/uPortList.h"
#include "platform/uSerialPort.h"
#include "platform/uSmallFile.h"

namespace fs = std::filesystem;

namespace {

// Files of /proc, the udev database and rules, read only when they are
// small regular files: a tree standing in for them may hold anything.
std::string ReadText(const fs::path& file) {
  // A runtime_error becomes empty text, so the line scans built on this find no match instead of
  // ending the whole check.
  try {
    return ReadSmallFile(file);
  } catch (const std::runtime_error&) {
    return {};
  }
}

std::string FirstLine(const fs::path& file) { return FirstLineOfSmallFile(file); }

// Tells the process folders of /proc from its other entries, such as self or sys.
bool IsPid(const std::string& name) { return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos; }

// Pseudo-terminal slaves are character devices of these majors.
bool IsPseudoTerminal(dev_t device) { return major(device) >= 136 && major(device) <= 143; }

// A terminal line by its device number: a pseudo-terminal, or a device of
// sysfs's tty class. Where sysfs does not know the number (no sysfs, a
// stand-in tree), the line is not judged.
bool IsSerialLine(dev_t device) {
  if (IsPseudoTerminal(device)) return true;
  // Device 188:0 is looked up as dev/char/188:0 below the sysfs root. If its subsystem link cannot
  // be read, the name is empty and the device counts as no tty.
  const fs::path entry = fs::path(SysfsRoot()) / "dev" / "char" /
                         (std::to_string(major(device)) + ":" + std::to_string(minor(device)));
  std::error_code error;
  if (!fs::exists(entry, error)) return true;
  return fs::read_symlink(entry / "subsystem", error).filename() == "tty";
}

// Whether the process holds the master side of pseudo-terminal number index.
bool HoldsMasterOf(const fs::path& process, unsigned index) {
  std::error_code error;
  for (const auto& fd : fs::directory_iterator(process / "fd", error)) {
    const auto target = fs::read_symlink(fd.path(), error).string();
    if (target != "/dev/ptmx" && target != "/dev/pts/ptmx") continue;
    // The link's target names only the multiplexer, which is the same for all masters; the number
    // of the pair stands in fdinfo.
    std::istringstream info(ReadText(process / "fdinfo" / fd.path().filename()));
    for (std::string line; std::getline(info, line);)
      if (line.rfind("tty-index:", 0) == 0 && std::stoul(line.substr(10)) == index) return true;
  }
  return false;
}

bool HasOpen(const fs::path& process, dev_t device) {
  std::error_code error;
  for (const auto& fd : fs::directory_iterator(process / "fd", error)) {
    struct stat st{};
    // stat follows the link to the open file, so a holder is found by device number, whichever
    // path it opened. A process whose fd folder this user may not read gives an empty walk and
    // goes unseen.
    if (stat(fd.path().c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device) return true;
  }
  return false;
}

// The kernel keeps at most 15 characters of a name in comm, so a longer program name would not
// match.
bool ServiceRuns(const TSystemView& view, const std::string& program) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(view.Proc, error))
    if (IsPid(entry.path().filename().string()) && FirstLine(entry.path() / "comm") == program) return true;
  return false;
}

// The properties that udev keeps for the device, "E:NAME=value" lines.
bool UdevSays(const TSystemView& view, dev_t device, const std::string& property) {
  // Device 188:0 has its record in c188:0. The whole line has to match, so the same property with
  // another value does not count.
  const fs::path data = fs::path(view.UdevData) / ("c" + std::to_string(major(device)) + ":" + std::to_string(minor(device)));
  std::istringstream lines(ReadText(data));
  for (std::string line; std::getline(lines, line);)
    if (line == "E:" + property) return true;
  return false;
}

// The path of a udev rules file of that name where udev reads rules, or empty.
std::string InstalledRule(const TSystemView& view, const std::string& name) {
  std::error_code error;
  // The folders are tried in the view's order, and the first hit is returned.
  for (const auto& dir : view.UdevRules)
    if (fs::exists(fs::path(dir) / name, error)) return (fs::path(dir) / name).string();
  return {};
}

std::string WithoutLeadingZeros(const std::string& hex) {
  // udev writes PRODUCT without leading zeros, while sysfs gives ids four digits: 0403 becomes
  // 403, and 0000 becomes 0 rather than an empty string.
  const auto first = hex.find_first_not_of('0');
  return first == std::string::npos ? "0" : hex.substr(first);
}

// brltty's rules name the adapters it takes by their USB ids, as
// ENV{PRODUCT}=="1a86/7523/*" or ATTRS{idVendor}=="1a86", ATTRS{idProduct}=="7523".
std::string BrlttyRulesClaiming(const TSystemView& view, const TPortInfo& adapter) {
  // The opening quote and the closing slash fix both ends: 0403 and 6001 give "403/6001/, which is
  // not found within "1403/6001/.
  const std::string product = "\"" + WithoutLeadingZeros(adapter.Vid) + "/" + WithoutLeadingZeros(adapter.Pid) + "/";
  const std::string vendor = "idVendor}==\"" + adapter.Vid + "\"", id = "idProduct}==\"" + adapter.Pid + "\"";
  std::error_code error;
  for (const auto& dir : view.UdevRules)
    for (const auto& entry : fs::directory_iterator(dir, error)) {
      const std::string name = entry.path().filename().string();
      if (name.find("brltty") == std::string::npos) continue;
      std::istringstream lines(ReadText(entry.path()));
      for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        // In the second form vendor and product have to stand on the same line, or two rules for
        // different adapters could look like one.
        if (line.find(product) != std::string::npos ||
            (line.find(vendor) != std::string::npos && line.find(id) != std::string::npos))
          return entry.path().string();
      }
    }
  return {};
}

// Whether this process is in the group as access() and open() count it:
// its real or effective group, or one of its supplementary groups.
bool InGroup(gid_t group) {
  if (getgid() == group || getegid() == group) return true;
  // The call with size 0 only asks for the count, the next one fills the list. If that one fails
  // it returns -1, and got > 0 keeps this from being used as an offset.
  const int count = getgroups(0, nullptr);
  if (count <= 0) return false;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  const int got = getgroups(count, groups.data());
  return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// What a refused access or open of path (EACCES or EPERM) is told.
std::string RefusalAdvice(const std::string& path, int error) {
  struct stat st{};
  // The text gives the error of the refusal that was passed in, not that of this stat.
  if (stat(path.c_str(), &st) != 0) return path + ": " + std::strerror(error) + ".";
  // A group id with no entry in the group database is shown as its number.
  const group* owner = getgrgid(st.st_gid);
  return PermissionAdvice(path, st.st_mode, st.st_gid, owner ? owner->gr_name : std::to_string(st.st_gid), error,
                          InGroup(st.st_gid));
}

}  // namespace

std::string PermissionAdvice(const std::string& path, mode_t mode, gid_t group, const std::string& groupName,
                             int error, bool inGroup) {
  // Both reading and writing are needed: mode 0660 passes, 0640 does not, and joining the group is
  // then not suggested.
  const bool groupMayUse = (mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
  // The file's permissions refuse with EACCES before a device policy (a
  // control group's device rules) is asked, which refuses with EPERM. A
  // member of a group that may use the device is not helped by joining it.
  const std::string member =
      inGroup && groupMayUse ? "this process is in the group " + groupName + ", which may use it, yet " : "";
  const std::string policy = "a device policy (such as a service's DevicePolicy= and DeviceAllow=";
  if (error == EPERM)
    return "Permission denied on " + path + ": " + member + policy +
           "; a device group such as char-ttyUSB counts only if its driver was loaded when the service started) "
           "refuses it: allow the device there, or restart the service with the driver loaded; joining a group "
           "does not help.";
  if (!member.empty())
    return "Permission denied on " + path + ": " + member + "it is refused by a security module (AppArmor, SELinux), " +
           "the device's access list or " + policy + "); joining a group does not help.";
  // A device of group 0 with mode 0660 goes on to the last advice, although its group bits would
  // allow the access.
  if (groupMayUse && group != 0)
    return "Permission denied on " + path + ": join the group " + groupName + " (sudo usermod -aG " + groupName +
           " $USER), then log in again.";
  return "Permission denied on " + path +
         ": ask the administrator for access, or install the udev rule from the user guide for USB serial adapters.";
}

std::string NotASerialLine(const std::string& path) {
  return path + " is not a serial line (a logger's port is a terminal device such as /dev/ttyUSB0).";
}

std::string NoSerialLineProblem(const std::string& path) {
  struct stat st{};
  // No text for a path that cannot be looked up; PortPresenceProblem reports that itself before it
  // calls this.
  if (stat(path.c_str(), &st) != 0) return {};
  // This has to come before the next test, which a pseudo-terminal such as 136:0 passes even when
  // it is the program's own terminal.
  if (S_ISCHR(st.st_mode) && IsOwnTerminal(st.st_rdev)) return OwnTerminalText(path);
  if (S_ISCHR(st.st_mode) && IsSerialLine(st.st_rdev)) return {};
  return NotASerialLine(path);
}

std::string PortPresenceProblem(const std::string& name) {
  if (name.empty()) return "No port name was given.";
  // A bare ttyUSB0 becomes /dev/ttyUSB0; a name with a slash is taken as a path.
  const std::string path = SerialDevicePath(name);
  struct stat st{};
  if (stat(path.c_str(), &st) != 0)
    return "There is no device " + path + " (is the logger plugged in? zot-update-cli --list-ports shows the ports).";
  return NoSerialLineProblem(path);
}

std::string PortAccessProblem(const std::string& name) {
  const std::string path = SerialDevicePath(name);
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return path + ": " + std::strerror(errno) + ".";
  if (access(path.c_str(), R_OK | W_OK) == 0) return {};
  // errno is still the one access set; it is handed over by value before RefusalAdvice makes
  // system calls of its own.
  return RefusalAdvice(path, errno);
}

std::string PortHolderProblem(const std::string& name, const TSystemView& view) {
  const std::string path = SerialDevicePath(name);
  struct stat device{};
  if (stat(path.c_str(), &device) != 0) return {};
  const bool pseudo = IsPseudoTerminal(device.st_rdev);
  std::vector<std::string> holders;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(view.Proc, error)) {
    const std::string pid = entry.path().filename().string();
    // This process is left out because it may have the device open itself: Claim asks while its
    // own descriptor is open.
    if (!IsPid(pid) || pid == std::to_string(getpid())) continue;
    if (!HasOpen(entry.path(), device.st_rdev)) continue;
    // Each pseudo-terminal major covers 256 lines, so 137:4 has the index 4 + (137 - 136) * 256 =
    // 260. The process with the master is the other end of the line and not a rival for it.
    if (pseudo && HoldsMasterOf(entry.path(), minor(device.st_rdev) + (major(device.st_rdev) - 136) * 256)) continue;
    holders.push_back(FirstLine(entry.path() / "comm") + " (pid " + pid + ")");
  }
  if (holders.empty()) return {};
  std::string list;
  for (const auto& holder : holders) list += (list.empty() ? "" : ", ") + holder;
  return path + " is open in " + list + ": end " + (holders.size() == 1 ? "that program" : "those programs") +
         " or let it finish, then try again.";
}

std::string PortServiceProblem(const std::string& name, const TPortInfo* adapter, const TSystemView& view) {
  // The advice concerns programs that may take a known adapter; a null adapter gets none.
  if (!adapter) return {};
  const std::string path = SerialDevicePath(name);
  struct stat device{};
  if (stat(path.c_str(), &device) != 0) return {};
  std::string problems;
  // The warning needs both a running process and a udev record without the ignore mark. A rule
  // file that exists while the mark is absent has not taken effect on this device, hence the two
  // different instructions.
  if (ServiceRuns(view, "ModemManager") && !UdevSays(view, device.st_rdev, "ID_MM_DEVICE_IGNORE=1")) {
    const std::string rule = InstalledRule(view, "70-zot-update.rules");
    problems = "ModemManager runs and probes " + path + " with modem commands when it appears: " +
               (rule.empty() ? "install the udev rule from the user guide (ID_MM_DEVICE_IGNORE)"
                             : "the udev rule " + rule +
                                   " is installed but not yet applied to it: plug the adapter in again, or "
                                   "sudo udevadm control --reload-rules && sudo udevadm trigger") +
               "; or stop ModemManager: sudo systemctl stop ModemManager.";
  }
  // brltty is judged by its installed rules, not by a running process, and without a vendor id
  // there is nothing to search them for.
  if (!adapter->Vid.empty()) {
    const std::string rules = BrlttyRulesClaiming(view, *adapter);
    if (!rules.empty())
      problems += std::string(problems.empty() ? "" : " ") + "brltty is installed and claims adapters " +
                  adapter->Vid + ":" + adapter->Pid + " as braille displays (" + rules +
                  "): remove it unless a braille display is used: sudo apt remove brltty.";
  }
  return problems;
}

std::string DescribePortProblem(const std::string& name) {
  if (auto problem = PortPresenceProblem(name); !problem.empty()) return problem;
  if (auto problem = PortAccessProblem(name); !problem.empty()) return problem;
  // Held by another run: what its claim says.
  TClaimRefusal held;
  // The returned claim is a temporary that is destroyed once the condition is evaluated, so this
  // check does not keep the port.
  if (SystemSerialPorts()->Claim(name, held)) return {};
  if (!held.Why.empty()) return held.Why;
  const std::string path = SerialDevicePath(name);
  // The claim gave no reason, so the device is opened with the same flags to get the error number.
  // O_NONBLOCK avoids waiting for a carrier, and O_NOCTTY keeps the line from becoming the
  // controlling terminal.
  const TFd fd(open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (fd.Get() < 0) {
    // Saved at once, since later calls may change errno.
    const int error = errno;
    if (error == EACCES || error == EPERM) return RefusalAdvice(path, error);
    return path + ": " + std::strerror(error) + ".";
  }
  return {};
}
