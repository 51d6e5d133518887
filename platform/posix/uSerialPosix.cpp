// termios serial port: exclusive, raw 8N1, no flow control, DTR up, RTS down.
#include "platform/uSerialPort.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>

#include "platform/posix/uFd.h"
#include "platform/posix/uOwnTerminal.h"
#include "platform/uClock.h"
#include "platform/uPortCheck.h"
#include "platform/uPortList.h"
#include "platform/uSmallFile.h"

namespace fs = std::filesystem;

namespace {

using TSteady = std::chrono::steady_clock;

speed_t BaudToSpeed(int baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return B0;
  }
}

// Pseudo-terminals and some adapters have no modem-control lines: the ioctl
// then fails with exactly these codes, which is no failure of the port.
bool NoModemLines(int error) { return error == ENOTTY || error == EINVAL; }

bool SetModemLine(int fd, unsigned long request, int line) {
  if (ioctl(fd, request, &line) == 0) return true;
  return NoModemLines(errno);
}

// USB serial adapters hold short answers back for up to 16 ms unless asked
// not to; drivers that do not offer the flag are left as they are. True
// when this call switched it on, which the device keeps after we close it.
bool AskForLowLatency(int fd) {
  serial_struct serial{};
  if (ioctl(fd, TIOCGSERIAL, &serial) != 0 || (serial.flags & ASYNC_LOW_LATENCY) != 0) return false;
  serial.flags |= ASYNC_LOW_LATENCY;
  return ioctl(fd, TIOCSSERIAL, &serial) == 0;
}

// The flag off again, as it was before the line was opened.
void PutLatencyBack(int fd) {
  serial_struct serial{};
  if (ioctl(fd, TIOCGSERIAL, &serial) != 0) return;
  serial.flags &= ~ASYNC_LOW_LATENCY;
  (void)ioctl(fd, TIOCSSERIAL, &serial);
}

// "c188:0 i412", and for a USB device "usb 1-7": the bus and the device
// number that the bus gave it when it was plugged in.
TDeviceIdentity IdentityOf(const struct stat& node) {
  const std::string number = std::to_string(major(node.st_rdev)) + ":" + std::to_string(minor(node.st_rdev));
  const std::string identity = "c" + number + " i" + std::to_string(node.st_ino);
  std::error_code error;
  fs::path at = fs::canonical(fs::path(SysfsRoot()) / "dev" / "char" / number, error);
  for (int up = 0; !error && up < 8 && at.has_relative_path(); ++up, at = at.parent_path()) {
    const std::string bus = FirstLineOfSmallFile(at / "busnum"), device = FirstLineOfSmallFile(at / "devnum");
    if (!bus.empty() && !device.empty()) return identity + " usb " + bus + "-" + device;
  }
  return identity;
}

class TPosixLine final : public TSerialLine {
public:
  TPosixLine(int fd, std::string path) : FFd(fd), FPath(std::move(path)) {}
  ~TPosixLine() override {
    // Leave the device as it was, but only what this line changed: the
    // exclusive mode and the latency belong to the device, not to the
    // descriptor.
    if (FLowLatencySet) PutLatencyBack(FFd);
    if (FExclusive) (void)ioctl(FFd, TIOCNXCL);
    close(FFd);
  }

  bool Configure(int baud, std::string& why) override {
    const speed_t speed = BaudToSpeed(baud);
    if (speed == B0) return false;
    if (!MakeExclusive(why)) return false;

    termios tio{};
    if (tcgetattr(FFd, &tio) != 0) return false;
    cfmakeraw(&tio);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CLOCAL | CREAD;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0) return false;
    if (tcsetattr(FFd, TCSANOW, &tio) != 0) return false;

    if (!SetModemLine(FFd, TIOCMBIS, TIOCM_DTR)) return false;
    if (!SetModemLine(FFd, TIOCMBIC, TIOCM_RTS)) return false;
    if (!FLowLatencySet) FLowLatencySet = AskForLowLatency(FFd);
    return true;
  }

  bool ClearErrors() override {
    pollfd p{FFd, 0, 0};
    if (poll(&p, 1, 0) < 0) return false;
    return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
  }

  bool Purge() override { return tcflush(FFd, TCIOFLUSH) == 0; }

  TDeviceIdentity Device() const override {
    struct stat node{};
    return fstat(FFd, &node) == 0 && S_ISCHR(node.st_mode) ? IdentityOf(node) : TDeviceIdentity();
  }

  bool Write(const uint8_t* data, std::size_t n, std::size_t& written) override {
    written = 0;
    const auto deadline = TSteady::now() + std::chrono::milliseconds(n);
    while (written < n) {
      ssize_t r = write(FFd, data + written, n - written);
      if (r > 0) {
        written += static_cast<std::size_t>(r);
        continue;
      }
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && errno != EAGAIN) return false;
      pollfd p{FFd, POLLOUT, 0};
      int ready = poll(&p, 1, RemainingMs(deadline));
      if (ready < 0 && errno != EINTR) return false;
      if (ready == 0) return true;  // time-out: the caller sees written < n
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
    }
    return true;
  }

  bool Read(uint8_t* data, std::size_t n, std::size_t& got) override {
    got = 0;
    const auto deadline = TSteady::now() + std::chrono::milliseconds(ReadTimeoutMs(n));
    while (got < n) {
      pollfd p{FFd, POLLIN, 0};
      int ready = poll(&p, 1, RemainingMs(deadline));
      if (ready < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (ready == 0) return true;  // total time-out: what came is in got
      if (p.revents & POLLIN) {
        ssize_t r = read(FFd, data + got, n - got);
        if (r > 0) {
          got += static_cast<std::size_t>(r);
          continue;
        }
        // Readable but nothing to read: the line has gone (cable pulled).
        if (r == 0) return false;
        if (errno == EINTR || errno == EAGAIN) continue;
        return false;
      }
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return false;
    }
    return true;
  }

private:
  // Keeps other users out while the run's claim is held (root passes it).
  // A line that is exclusive already is another program's (root opened it
  // all the same): it is neither used nor released.
  bool MakeExclusive(std::string& why) {
    if (FExclusive) return true;
    int already = 0;
    if (ioctl(FFd, TIOCGEXCL, &already) == 0 && already != 0) {
      why = FPath + " is held exclusively by another program";
      return false;
    }
    FExclusive = ioctl(FFd, TIOCEXCL) == 0;
    return FExclusive;
  }

  int FFd;
  std::string FPath;
  bool FExclusive = false;
  bool FLowLatencySet = false;
};

// The claim is an advisory lock on a descriptor of the device kept for the
// whole run; it holds against root too, and the DFU tool can still open the
// device while it is held.
class TPosixClaim final : public TPortClaim {
public:
  TPosixClaim(int fd, TDeviceIdentity device) : TPortClaim(std::move(device)), FFd(fd) {}
  ~TPosixClaim() override { close(FFd); }

  // The claim's own descriptor as /proc shows it: opened, it is the device
  // this descriptor holds, wherever the port's name leads by then. While it
  // is open the device keeps its number, even once unplugged.
  std::string NameForProgram() const override {
    const std::string path = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(FFd);
    return access(path.c_str(), F_OK) == 0 ? path : std::string();
  }

private:
  int FFd;
};

class TPosixPorts final : public TSerialPorts {
public:
  std::unique_ptr<TPortClaim> Claim(const std::string& name, TClaimRefusal& refusal) override {
    refusal = {};
    if (name.empty()) return nullptr;
    // Held as an update holds it: who has the device open, as far as the
    // system tells this user.
    const auto held = [&] {
      refusal = PortInUse(name);
      if (const std::string holders = PortHolderProblem(name); !holders.empty()) refusal.Why += " " + holders;
    };
    // Opening some devices acts (a watchdog starts counting): what is no
    // serial line is not opened at all.
    refusal.Why = NoSerialLineProblem(SerialDevicePath(name));
    if (!refusal.Why.empty()) return nullptr;
    TFd fd(open(SerialDevicePath(name).c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) {
      // Another run's line is open and exclusive.
      if (errno == EBUSY) held();
      return nullptr;
    }
    // Only a terminal line can be a logger's: anything else is said to be
    // no serial line, before its holders (of /dev/null: every program) count.
    if (!isatty(fd.Get())) {
      refusal.Why = NotASerialLine(SerialDevicePath(name));
      return nullptr;
    }
    // What was opened, not only what the name led to before.
    struct stat opened{};
    if (fstat(fd.Get(), &opened) == 0 && IsOwnTerminal(opened.st_rdev)) {
      refusal.Why = OwnTerminalText(SerialDevicePath(name));
      return nullptr;
    }
    if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) held();
      return nullptr;
    }
    // Neither the lock nor the terminal's exclusive mode keeps root out, nor
    // a program that merely has the port open: ask the system who holds it.
    refusal.Why = PortHolderProblem(name);
    if (!refusal.Why.empty()) return nullptr;
    struct stat node{};
    if (fstat(fd.Get(), &node) != 0) return nullptr;
    return std::make_unique<TPosixClaim>(fd.Release(), IdentityOf(node));
  }

  TDeviceIdentity Identify(const std::string& name) override {
    struct stat node{};
    if (stat(SerialDevicePath(name).c_str(), &node) != 0 || !S_ISCHR(node.st_mode)) return {};
    return IdentityOf(node);
  }

  // Non-blocking and without a controlling terminal: the open itself
  // changes nothing that Configure would not.
  std::unique_ptr<TSerialLine> Open(const std::string& name, std::string& /*why*/) override {
    if (name.empty()) return nullptr;
    const std::string path = SerialDevicePath(name);
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    auto line = std::make_unique<TPosixLine>(fd, path);
    if (!isatty(fd)) return nullptr;
    return line;
  }
};

}  // namespace

std::string SerialDevicePath(const std::string& name) {
  return name.find('/') == std::string::npos ? "/dev/" + name : name;
}

std::shared_ptr<TSerialPorts> LocalSerialPorts() { return std::make_shared<TPosixPorts>(); }
