#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>

#include "platform/uConsoleRunner.h"
#include "platform/uLeaveNow.h"
#include "platform/posix/uFd.h"

extern char** environ;

namespace {

// The started program until it is collected. On every way out of Execute,
// exceptions included, its whole process group is ended first.
class TChild {
public:
  explicit TChild(pid_t pid) : FPid(pid) { NoteRunningTool(pid); }
  ~TChild() {
    if (FPid > 0) EndGroupAndReap();
  }
  TChild(const TChild&) = delete;
  TChild& operator=(const TChild&) = delete;

  // Whether the program has ended. It is left a zombie, which keeps its
  // process group's id from being reused until EndGroupAndReap.
  bool Ended() const {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(FPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == FPid;
  }

  // Ends whatever of its group still runs (a program it started, or itself),
  // then collects it.
  void EndGroupAndReap() {
    kill(-FPid, SIGKILL);
    NoteRunningTool(0);
    while (waitpid(FPid, nullptr, 0) < 0 && errno == EINTR) {
    }
    FPid = -1;
  }

private:
  pid_t FPid;
};

// At most limit bytes of what waits in the pipe, without blocking.
std::string ReadAvailable(int fd, std::size_t limit) {
  std::string out;
  char buffer[16384];
  while (out.size() < limit) {
    const ssize_t n = read(fd, buffer, std::min(sizeof buffer, limit - out.size()));
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  return out;
}

// Starts the program in a process group of its own that dies with this
// thread; its pid, or -1 with error set.
pid_t Start(const TToolFile& program, char* const argv[], int output, int& error) {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    error = errno;
    return -1;
  }
  TFd reportRead(report[0]), reportWrite(report[1]);
  TFd devNull(open("/dev/null", O_RDWR | O_CLOEXEC));
  const int programFd = static_cast<int>(program.Handle());
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to the exec.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the parent died before the line above
    struct sigaction standard{};
    standard.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &standard, nullptr);
    sigaction(SIGHUP, &standard, nullptr);
    dup2(devNull.Get(), STDIN_FILENO);
    dup2(output, STDOUT_FILENO);
    dup2(devNull.Get(), STDERR_FILENO);
    // Through the descriptor: the file that runs is the file that was
    // written. It stays open across the exec, so that a script's interpreter
    // can read it as /dev/fd/N.
    fcntl(programFd, F_SETFD, 0);
    syscall(SYS_execveat, programFd, "", argv, environ, AT_EMPTY_PATH);
    const int failure = errno;
    (void)!write(reportWrite.Get(), &failure, sizeof failure);
    _exit(127);
  }
  if (pid < 0) {
    error = errno;
    return -1;
  }
  setpgid(pid, pid);  // also here, so that no kill can come before the child's own call
  reportWrite.Close();
  int failure = 0;
  ssize_t n;
  while ((n = read(reportRead.Get(), &failure, sizeof failure)) < 0 && errno == EINTR) {
  }
  if (n == sizeof failure) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    error = failure;
    return -1;
  }
  return pid;
}

TConsoleRunResult Failure(int error) {
  TConsoleRunResult result;
  result.ErrorCode = static_cast<uint32_t>(error);
  result.ErrorMessage = std::strerror(error);
  return result;
}

}  // namespace

TConsoleRunResult TConsoleRunner::Execute(const TToolFile& program, const std::vector<std::string>& args,
                                          const TOnWork& onWork, const TOnComplete& onComplete) const {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return Failure(errno);
  TFd output(pipeFds[0]), input(pipeFds[1]);
  fcntl(output.Get(), F_SETFL, O_NONBLOCK);

  std::string path = program.Path().string();
  std::vector<std::string> copy = args;
  std::vector<char*> argv{path.data()};
  for (auto& arg : copy) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int error = 0;
  const pid_t pid = Start(program, argv.data(), input.Get(), error);
  input.Close();
  if (pid < 0) return Failure(error);

  TChild child(pid);
  TConsoleRunResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(MaxExecTimeMs);
  for (;;) {
    pollfd p{output.Get(), POLLIN, 0};
    poll(&p, 1, static_cast<int>(TimeSliceMs));
    // The program closed its output but has not ended yet: wait, don't spin.
    if ((p.revents & POLLHUP) && !(p.revents & POLLIN)) usleep(TimeSliceMs * 1000);
    if (child.Ended()) {
      // Nothing of its group writes on: what is left in the pipe is bounded.
      child.EndGroupAndReap();
      onWork(ReadAvailable(output.Get(), std::numeric_limits<std::size_t>::max()));
      onComplete();
      result.Ok = true;
      return result;
    }
    onWork(ReadAvailable(output.Get(), cMaxReadPerWait));
    if (std::chrono::steady_clock::now() >= deadline) {
      onComplete();
      child.EndGroupAndReap();
      result.ErrorCode = cTimedOut;
      result.ErrorMessage = "Process timed out";
      return result;
    }
  }
}
