// zot-logger-sim: the simulated logger on a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "sim/uSimLogger.h"
#include "sim/uSimOptions.h"

namespace {

// Read by every logger's thread: a lock-free atomic, which a signal handler
// may set too (a sig_atomic_t is only for the thread the signal lands on).
std::atomic<bool> StopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);
void OnStopSignal(int) { StopRequested = true; }

using TSteady = std::chrono::steady_clock;
const TSteady::time_point cStart = TSteady::now();

uint64_t NowUs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(TSteady::now() - cStart).count());
}

int SpeedToBaud(speed_t speed) {
  switch (speed) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    case B230400: return 230400;
    case B460800: return 460800;
    case B921600: return 921600;
    default: return 0;
  }
}

// What the other side has made of the line: raw or not, and its baud rate.
struct TLineState {
  bool Raw = false;
  int Baud = 0;
  bool operator==(const TLineState&) const = default;
};

TLineState ReadLineState(int master) {
  termios tio{};
  if (tcgetattr(master, &tio) != 0) return {};
  const bool raw = (tio.c_lflag & (ICANON | ECHO | ISIG)) == 0 && (tio.c_oflag & OPOST) == 0;
  return {raw, SpeedToBaud(cfgetospeed(&tio))};
}

// Bytes on their way, each due at the moment the wire has carried it.
class TPacedQueue {
public:
  void Push(const uint8_t* data, std::size_t n, uint64_t nowUs, uint64_t byteUs) {
    for (std::size_t i = 0; i < n; ++i) {
      FFreeUs = std::max(FFreeUs, nowUs) + byteUs;
      FBytes.push_back({FFreeUs, data[i]});
    }
  }
  std::vector<uint8_t> TakeDue(uint64_t nowUs) {
    std::vector<uint8_t> out;
    while (!FBytes.empty() && FBytes.front().DueUs <= nowUs) {
      out.push_back(FBytes.front().Byte);
      FBytes.pop_front();
    }
    return out;
  }
  bool Empty() const { return FBytes.empty(); }
  uint64_t NextDueUs() const { return FBytes.front().DueUs; }
  void Clear() { FBytes.clear(); }

private:
  struct TPaced {
    uint64_t DueUs;
    uint8_t Byte;
  };
  std::deque<TPaced> FBytes;
  uint64_t FFreeUs = 0;
};

class TPtyDevice {
public:
  // Logger index (from 0) of the options' loggers.
  TPtyDevice(const TSimOptions& options, int index)
      : FOptions(options),
        FLink(LinkOf(options, index)),
        FLog(Logger(options.Quiet, options.Count > 1 ? "logger " + std::to_string(index + 1) + ": " : "")),
        FLogger(options.Loggers[static_cast<std::size_t>(index)], FLog) {}
  ~TPtyDevice() { Close(); }

  bool Open() {
    FMaster = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FMaster < 0 || grantpt(FMaster) != 0 || unlockpt(FMaster) != 0) return Fail("posix_openpt");
    const char* name = ptsname(FMaster);
    if (!name) return Fail("ptsname");
    FSlaveName = name;
    // Our own slave descriptor keeps the master usable while the updater
    // closes and reopens its side; it is never read.
    FKeepSlave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (FKeepSlave < 0) return Fail("open slave");
    fcntl(FMaster, F_SETFL, fcntl(FMaster, F_GETFL) | O_NONBLOCK);
    if (!FLink.empty()) {
      struct stat st{};
      if (lstat(FLink.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
          std::cerr << "zot-logger-sim: " << FLink << " exists and is not a symlink\n";
          return false;
        }
        unlink(FLink.c_str());
      }
      if (symlink(name, FLink.c_str()) != 0) return Fail("symlink " + FLink);
      FLinked = true;
    }
    return true;
  }

  std::string Path() const { return FLink.empty() ? FSlaveName : FLink; }

  // An updater keeps the line exclusive only while it holds its lock on the
  // device. When it is gone without clearing the mode (killed), clear it, as
  // the last close of a real device does: our own descriptor keeps this
  // terminal from ever being closed last.
  void ClearExclusiveModeOfAGoneUpdater(uint64_t nowUs) {
    constexpr uint64_t cLookEveryUs = 100'000;
    if (nowUs < FNextExclusiveLookUs) return;
    FNextExclusiveLookUs = nowUs + cLookEveryUs;
    int exclusive = 0;
    if (ioctl(FKeepSlave, TIOCGEXCL, &exclusive) != 0 || !exclusive || SlaveIsLocked()) return;
    (void)ioctl(FKeepSlave, TIOCNXCL);
    if (FLog) FLog("line: the updater has gone; exclusive mode cleared");
  }

  // Runs until stopped or until the line is cut; returns the exit status.
  int Run() {
    while (!StopRequested) {
      const uint64_t nowUs = NowUs();
      const uint64_t nowMs = nowUs / 1000;
      const TLineState line = ReadLineState(FMaster);
      if (line.Raw && !(line == FLine)) FLogger.LineSettings(line.Baud, nowMs);
      FLine = line;
      const uint64_t byteUs = FOptions.Pace && line.Baud > 0 ? 10'000'000ull / line.Baud : 0;

      if (!Drain(nowUs, byteUs)) return 1;
      const auto received = FFromUpdater.TakeDue(nowUs);
      if (!received.empty()) FLogger.Receive(received.data(), received.size(), nowMs);

      const auto output = FLogger.TakeOutput(nowMs);
      FToUpdater.Push(output.data(), output.size(), nowUs, byteUs);
      if (!Deliver(nowUs)) return 1;

      ClearExclusiveModeOfAGoneUpdater(nowUs);

      if (FLogger.LineCut()) {
        std::cerr << "zot-logger-sim: the line " << Path() << " vanished (pseudo-terminal closed)\n";
        Close();
        return 0;
      }
      Wait(nowUs);
    }
    return 0;
  }

private:
  static TSimLogger::TLog Logger(bool quiet, std::string prefix) {
    if (quiet) return nullptr;
    return [prefix](const std::string& text) {
      const uint64_t ms = NowUs() / 1000;
      std::fprintf(stderr, "[%6llu.%03llu] %s%s\n", static_cast<unsigned long long>(ms / 1000),
                   static_cast<unsigned long long>(ms % 1000), prefix.c_str(), text.c_str());
    };
  }

  // Whether anyone holds an advisory lock on the slave device, from the
  // kernel's list of locks ("1: FLOCK ADVISORY WRITE pid MM:mm:inode ...").
  bool SlaveIsLocked() const {
    struct stat st{};
    if (fstat(FKeepSlave, &st) != 0) return true;
    char device[64];
    std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    if (!locks) return true;  // cannot tell: leave the mode alone
    for (std::string line; std::getline(locks, line);)
      if (line.find(std::string(" ") + device + " ") != std::string::npos) return true;
    return false;
  }

  bool Fail(const std::string& what) {
    std::cerr << "zot-logger-sim: " << what << ": " << std::strerror(errno) << "\n";
    return false;
  }

  // Reads all the updater has written; before the line is raw the terminal
  // has mangled it, so it is dropped.
  bool Drain(uint64_t nowUs, uint64_t byteUs) {
    uint8_t buffer[4096];
    for (;;) {
      const ssize_t n = read(FMaster, buffer, sizeof buffer);
      if (n > 0) {
        if (FLine.Raw) FFromUpdater.Push(buffer, static_cast<std::size_t>(n), nowUs, byteUs);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EINTR || errno == EIO)) return true;
      if (n < 0) return Fail("read");
      return true;
    }
  }

  bool Deliver(uint64_t nowUs) {
    if (!FLine.Raw) {
      FToUpdater.Clear();
      return true;
    }
    const auto due = FToUpdater.TakeDue(nowUs);
    std::size_t done = 0;
    while (done < due.size()) {
      const ssize_t n = write(FMaster, due.data() + done, due.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        pollfd p{FMaster, POLLOUT, 0};
        poll(&p, 1, 10);
        continue;
      }
      return Fail("write");
    }
    return true;
  }

  // Sleeps until input comes, output is due, or the line settings need a
  // look (they change without any byte moving).
  void Wait(uint64_t nowUs) {
    constexpr uint64_t cSettingsLookUs = 10'000;
    uint64_t wakeUs = nowUs + cSettingsLookUs;
    if (auto next = FLogger.NextEventAt()) wakeUs = std::min(wakeUs, *next * 1000);
    if (!FFromUpdater.Empty()) wakeUs = std::min(wakeUs, FFromUpdater.NextDueUs());
    if (!FToUpdater.Empty()) wakeUs = std::min(wakeUs, FToUpdater.NextDueUs());
    const int timeoutMs = wakeUs <= nowUs ? 0 : static_cast<int>((wakeUs - nowUs + 999) / 1000);
    pollfd p{FMaster, POLLIN, 0};
    poll(&p, 1, timeoutMs);
  }

  void Close() {
    if (FLinked) unlink(FLink.c_str());
    FLinked = false;
    if (FKeepSlave >= 0) close(FKeepSlave);
    if (FMaster >= 0) close(FMaster);
    FKeepSlave = FMaster = -1;
  }

  const TSimOptions& FOptions;
  const std::string FLink;
  TSimLogger::TLog FLog;
  TSimLogger FLogger;
  int FMaster = -1;
  int FKeepSlave = -1;
  std::string FSlaveName;
  bool FLinked = false;
  TLineState FLine;
  TPacedQueue FFromUpdater;
  TPacedQueue FToUpdater;
  uint64_t FNextExclusiveLookUs = 0;
};

}  // namespace

int main(int argc, char** argv) {
  TSimOptions options;
  try {
    options = ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const EUsage& e) {
    std::cerr << "zot-logger-sim: " << e.what() << "\n";
    return 64;
  }
  if (options.Help) {
    std::cout << SimHelp();
    return 0;
  }
  struct sigaction action{};
  action.sa_handler = OnStopSignal;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  std::vector<std::unique_ptr<TPtyDevice>> devices;
  for (int index = 0; index < options.Count; ++index) {
    devices.push_back(std::make_unique<TPtyDevice>(options, index));
    if (!devices.back()->Open()) return 1;
    std::cout << "ready " << devices.back()->Path() << std::endl;
  }
  if (devices.size() == 1) return devices.front()->Run();
  // Each logger on a thread of its own; one whose line is cut ends alone.
  std::vector<int> results(devices.size(), 0);
  std::vector<std::thread> threads;
  for (std::size_t index = 0; index < devices.size(); ++index)
    threads.emplace_back([&, index] { results[index] = devices[index]->Run(); });
  for (auto& thread : threads) thread.join();
  return *std::max_element(results.begin(), results.end());
}
