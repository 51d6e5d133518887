/*
 * Starts a program with its output and errors on two pipes and lets the parent follow it without
 * blocking on either. The constructor spawns it, WaitForAny sleeps until some child has something
 * to read, and ReadOutput and ReadErrors empty the pipes through Drain, which closes a pipe at its
 * end. Running collects the exit status, but reports the end only when both pipes are closed too,
 * so a caller has to go on reading both. The last two functions tell which file this process runs
 * and whether its name now leads to another.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/uChildProcess.h"

extern char** environ;

namespace {

// Everything that waits in a non-blocking pipe; closes it at its end.
std::string Drain(intptr_t& fd) {
  std::string out;
  if (fd < 0) return out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(static_cast<int>(fd), buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    // Nothing waits just now: the pipe stays open for the next call. End of file (0) or any other
    // error falls through to the close, and -1 marks the pipe as done.
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return out;
    close(static_cast<int>(fd));
    fd = -1;
    return out;
  }
}

}  // namespace

TChildProcess::TChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args) {
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // The copies made by dup2 lack the close-on-exec flag of the originals, so the child keeps its
  // standard streams and no other end of these pipes.
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<std::string> all{program.string()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  // A process group of its own: a Ctrl-C on the terminal reaches the parent
  // alone, which passes it on once to each child.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write ends must go: while one is open, read never reports the end, and Running
  // would stay true for good.
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    close(out[0]);
    close(err[0]);
    throw std::runtime_error("cannot start " + program.string() + ": " + std::strerror(spawned));
  }
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  fcntl(err[0], F_SETFL, O_NONBLOCK);
  FProcess = pid;
  FOutput = out[0];
  FErrors = err[0];
}

TChildProcess::~TChildProcess() {
  // Once collected, the pid may belong to another process, so only an uncollected child is killed.
  if (!FEnded) {
    kill(static_cast<pid_t>(FProcess), SIGKILL);
    waitpid(static_cast<pid_t>(FProcess), nullptr, 0);
  }
  if (FOutput >= 0) close(static_cast<int>(FOutput));
  if (FErrors >= 0) close(static_cast<int>(FErrors));
}

std::string TChildProcess::ReadOutput() { return Drain(FOutput); }
std::string TChildProcess::ReadErrors() { return Drain(FErrors); }

bool TChildProcess::Running() {
  if (!FEnded) {
    int status = 0;
    if (waitpid(static_cast<pid_t>(FProcess), &status, WNOHANG) == static_cast<pid_t>(FProcess)) {
      FEnded = true;
      // A child ended by a signal has no exit status of its own and gets -1.
      FExitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
  }
  return !FEnded || FOutput >= 0 || FErrors >= 0;
}

void TChildProcess::Interrupt() {
  if (!FEnded) kill(static_cast<pid_t>(FProcess), SIGINT);
}

void TChildProcess::WaitForAny(const std::vector<TChildProcess*>& children, int ms) {
  std::vector<pollfd> fds;
  for (const auto* child : children)
    for (intptr_t fd : {child->FOutput, child->FErrors})
      if (fd >= 0) fds.push_back({static_cast<int>(fd), POLLIN, 0});
  // An ended child closes its pipes, which poll sees as a hang-up.
  poll(fds.data(), fds.size(), ms);
}

std::filesystem::path OwnProgram() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error);
}

bool OwnProgramReplaced() {
  // The kernel's link leads to the file that runs, even once it is gone;
  // its name then ends with " (deleted)".
  struct stat running{}, named{};
  if (stat("/proc/self/exe", &running) != 0) return false;
  std::string path = OwnProgram().string();
  const std::string deleted = " (deleted)";
  // "/opt/x (deleted)" becomes "/opt/x", where a new file may stand by now.
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
    path.resize(path.size() - deleted.size());
  if (stat(path.c_str(), &named) != 0) return true;
  // Device and inode together identify a file, whatever its name.
  return named.st_dev != running.st_dev || named.st_ino != running.st_ino;
}
