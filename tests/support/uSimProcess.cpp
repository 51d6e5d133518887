/*
 * Starts the simulator as a child process and holds the constructor until it has announced its
 * terminals on standard output, so that a test can open them right after. A failed spawn leaves
 * Ready false. PortIsFree and IsExclusive look at a terminal from outside, one by claiming and
 * opening it, the other by asking its driver.
 */
#include "tests/support/uSimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/posix/uFd.h"
#include "platform/uSerialPort.h"

extern char** environ;

std::string BuiltProgram(const std::string& name) { return std::string(ZOT_BUILD_DIR) + "/" + name; }

TSimProcess::TSimProcess(const std::vector<std::string>& options, const std::string& link,
                         const std::string& logFile) {
  if (link.empty()) {
    char dirTemplate[] = "/tmp/zot-sim-XXXXXX";
    if (!mkdtemp(dirTemplate)) return;
    FDir = dirTemplate;
    FPath = FDir + "/ttySIM";
  } else {
    FPath = link;
  }

  std::vector<std::string> args{BuiltProgram("sim/zot-logger-sim"), "--link", FPath};
  if (logFile.empty()) args.push_back("--quiet");
  args.insert(args.end(), options.begin(), options.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return;
  const TFd readEnd(out[0]);
  TFd writeEnd(out[1]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
  if (!logFile.empty())
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const int spawned = posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With this copy open, read would not see end of file when the simulator ends early.
  writeEnd.Close();
  if (spawned != 0) {
    FPid = -1;
    return;
  }
  // With --count N the loggers are FPath1 to FPathN, each ready in turn.
  const auto count = std::find(options.begin(), options.end(), "--count");
  const int loggers = count != options.end() && count + 1 != options.end() ? std::stoi(*(count + 1)) : 1;
  std::string expected;
  // For --count 2 and the link /tmp/x this is "ready /tmp/x1", then "ready /tmp/x2", each with a
  // newline; for one logger the path has no number.
  for (int n = 1; n <= loggers; ++n) expected += "ready " + FPath + (loggers > 1 ? std::to_string(n) : "") + "\n";
  if (loggers > 1) FPath += "1";
  std::string lines;
  pollfd p{readEnd.Get(), POLLIN, 0};
  // The lines may come in pieces. The 5 seconds are for each piece, not for the whole start, and
  // output that differs from the expected lines leaves FReady false.
  while (lines.size() < expected.size() && poll(&p, 1, 5000) > 0) {
    char c[256];
    const ssize_t n = read(readEnd.Get(), c, sizeof c);
    if (n <= 0) break;
    lines.append(c, static_cast<std::size_t>(n));
  }
  FReady = lines == expected;
}

int TSimProcess::WaitExit(int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (FPid > 0 && std::chrono::steady_clock::now() < until) {
    int status = 0;
    if (waitpid(FPid, &status, WNOHANG) == FPid) {
      // Once reaped, the process is no longer the destructor's to stop, and a later call returns
      // -1 at once.
      FPid = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return -1;
}

TSimProcess::~TSimProcess() {
  if (FPid > 0) {
    kill(FPid, SIGTERM);
    waitpid(FPid, nullptr, 0);
  }
  // Only a directory made by the constructor is removed; with a link given by the caller FDir is
  // empty.
  if (!FDir.empty()) std::filesystem::remove_all(FDir);
}

bool PortIsFree(const std::string& path) {
  auto ports = SystemSerialPorts();
  TClaimRefusal refusal;
  TOpenFailure failure;
  const auto claim = ports->Claim(path, refusal);
  return claim && OpenLeasedLine(*ports, path, *claim, 9600, failure);
}

bool IsExclusive(const std::string& path) {
  // O_NONBLOCK keeps open from waiting for a carrier, O_NOCTTY keeps the terminal from becoming
  // this process's controlling one.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // Without root's rights an exclusive terminal refuses the open with EBUSY, which already is the
  // answer; other failures count as not exclusive.
  if (fd < 0) return errno == EBUSY;
  int exclusive = 0;
  const bool asked = ioctl(fd, TIOCGEXCL, &exclusive) == 0;
  close(fd);
  return asked && exclusive != 0;
}
