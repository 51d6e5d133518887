/*
 * Starts a program with posix_spawn in the constructor of TRunningProgram, collects its output in
 * files in a temporary directory and reads them back on request. FPid is the state that the
 * methods share: positive while there is a child to signal or reap, -1 when the start failed or
 * Wait has reaped it. Wait turns the exit status, the resource usage and the files into a
 * TProcessResult; the destructor kills a child not yet waited for and removes the files.
 * RunProgram does the whole sequence in one call, while ProcessesMentioning looks through /proc,
 * whoever started the process.
 */
#include "tests/support/uProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace {

// A file that cannot be opened reads as empty, so Printed also works with outToPipe, when there is
// no out file.
std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::vector<std::string> TProcessResult::OutLines() const {
  std::vector<std::string> lines;
  std::istringstream in(Out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each early return leaves FPid at -1, which Signal, Wait and the destructor take for no child.
TRunningProgram::TRunningProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                                 bool outToPipe) {
  char dirTemplate[] = "/tmp/zot-run-XXXXXX";
  if (!mkdtemp(dirTemplate)) return;
  FDir = dirTemplate;
  const std::string out = FDir + "/out", err = FDir + "/err";

  int pipeFds[2] = {-1, -1};
  // Close-on-exec keeps the child from inheriting these two descriptors; adddup2 below gives it
  // the write end as standard output, and that copy stays open across the exec.
  if (outToPipe && pipe2(pipeFds, O_CLOEXEC) != 0) return;
  TFd writeEnd(pipeFds[1]);
  FPipe.Reset(pipeFds[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (outToPipe) posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), STDOUT_FILENO);
  else posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  // A name given twice would be the first one's for getenv and the last
  // one's for a shell: the test's setting replaces this process's.
  std::vector<std::string> environment = env;
  // The name is compared with its equals sign: LANG=C in env drops this process's LANG=en_US but
  // keeps its LANGUAGE=en.
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('=')) + "=";
    if (std::none_of(env.begin(), env.end(), [&](const std::string& set) { return set.rfind(name, 0) == 0; }))
      environment.push_back(entry);
  }
  std::vector<char*> envp;
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  FStartSeconds = NowSeconds();
  if (posix_spawn(&FPid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) FPid = -1;
  posix_spawn_file_actions_destroy(&actions);
}

TRunningProgram::~TRunningProgram() {
  if (FPid > 0) {
    kill(FPid, SIGKILL);
    waitpid(FPid, nullptr, 0);
  }
  // The files go first, since rmdir takes only an empty directory.
  if (!FDir.empty()) {
    std::remove((FDir + "/out").c_str());
    std::remove((FDir + "/err").c_str());
    rmdir(FDir.c_str());
  }
}

void TRunningProgram::Signal(int signal) const {
  // kill with -1 would signal every process that this user may signal, so the number is checked
  // first.
  if (FPid > 0) kill(FPid, signal);
}

std::string TRunningProgram::Printed() const { return ReadAll(FDir + "/out") + ReadAll(FDir + "/err"); }

bool TRunningProgram::WaitForOutput(const std::string& text, int timeoutMs, int times) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Each round reads the output again from its start, so text printed before the call counts too.
  // A time-out of 0 gives false without a look.
  while (std::chrono::steady_clock::now() < until) {
    if (TimesPrinted(text) >= times) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

int TRunningProgram::TimesPrinted(const std::string& text) const { return static_cast<int>(Count(Printed(), text)); }

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The search goes on one character after each hit, so overlapping ones count: "aa" is found
  // twice in "aaa".
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::vector<std::string> TRunningProgram::ReadLinesAndClose(std::size_t n) {
  std::vector<std::string> lines;
  std::string pending;
  char buffer[4096];
  // A read may end in mid-line; the rest waits in pending for the next one. At end of file or on
  // an error the lines so far are returned and an unfinished last line is dropped.
  while (FPipe.Get() >= 0 && lines.size() < n) {
    const ssize_t got = read(FPipe.Get(), buffer, sizeof buffer);
    if (got <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t end; lines.size() < n && (end = pending.find('\n')) != std::string::npos;) {
      lines.push_back(pending.substr(0, end));
      pending.erase(0, end + 1);
    }
  }
  // A program that goes on writing gets SIGPIPE or EPIPE from here on.
  FPipe.Close();
  return lines;
}

TProcessResult TRunningProgram::Wait(int timeoutSeconds) {
  TProcessResult result;
  if (FPid <= 0) return result;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
  for (;;) {
    int status = 0;
    rusage usage{};
    if (wait4(FPid, &status, WNOHANG, &usage) == FPid) {
      result.Exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      result.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
      result.CpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                          usage.ru_stime.tv_usec / 1e6;
      result.WallSeconds = NowSeconds() - FStartSeconds;
      break;
    }
    if (std::chrono::steady_clock::now() > until) {
      // The result keeps its defaults here, Exit at -1 and Signal and both times at 0; what was
      // printed until then is still read below.
      kill(FPid, SIGKILL);
      waitpid(FPid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The child is reaped and its number may pass to another process, which the destructor must not
  // kill.
  FPid = -1;
  result.Out = ReadAll(FDir + "/out");
  result.Err = ReadAll(FDir + "/err");
  return result;
}

TProcessResult RunProgram(const std::vector<std::string>& args, int timeoutSeconds,
                          const std::vector<std::string>& env) {
  return TRunningProgram(args, env).Wait(timeoutSeconds);
}

std::vector<int> ProcessesMentioning(const std::string& text) {
  std::vector<int> pids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process that ends meanwhile fails the read (ESRCH), which the stream
    // throws for: it mentions nothing any more.
    std::string line, state;
    try {
      std::ifstream cmdline(entry.path() / "cmdline");
      line.assign(std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>());
      std::ifstream stat(entry.path() / "stat");
      state.assign(std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
      continue;
    }
    // The state letter follows the name in parentheses, as in "123 (cat) Z 1".
    const bool zombie = state.find(") Z ") != std::string::npos;
    // NUL bytes separate the arguments in cmdline, so a text with a space matches only within one
    // argument.
    if (!zombie && line.find(text) != std::string::npos) pids.push_back(std::stoi(name));
  }
  return pids;
}
