#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/uConsoleRunner.h"

extern char** environ;

namespace {

// Everything waiting in the pipe, without blocking.
std::string ReadAvailable(int fd) {
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return out;
  }
}

}  // namespace

TConsoleRunResult TConsoleRunner::Execute(const std::vector<std::string>& args, const TOnWork& onWork,
                                          const TOnComplete& onComplete) const {
  TConsoleRunResult result;
  if (args.empty()) {
    result.ErrorCode = EINVAL;
    result.ErrorMessage = "no program given";
    return result;
  }
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) {
    result.ErrorCode = static_cast<uint32_t>(errno);
    result.ErrorMessage = std::strerror(errno);
    return result;
  }
  fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A process group of its own, so that a time-out ends all it started.
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);

  std::vector<char*> argv;
  for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    result.ErrorCode = static_cast<uint32_t>(spawned);
    result.ErrorMessage = std::strerror(spawned);
    return result;
  }

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(MaxExecTimeMs);
  for (;;) {
    pollfd p{pipeFds[0], POLLIN, 0};
    poll(&p, 1, static_cast<int>(TimeSliceMs));
    // The program closed its output but has not ended yet: wait, don't spin.
    if ((p.revents & POLLHUP) && !(p.revents & POLLIN)) usleep(TimeSliceMs * 1000);
    const bool ended = waitpid(pid, nullptr, WNOHANG) == pid;
    onWork(ReadAvailable(pipeFds[0]));
    if (ended) {
      onComplete();
      result.Ok = true;
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      onComplete();
      kill(-pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      result.ErrorCode = cTimedOut;
      result.ErrorMessage = "Process timed out";
      break;
    }
  }
  close(pipeFds[0]);
  return result;
}
