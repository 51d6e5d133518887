#pragma once
// A program started with its standard output and error in pipes that are
// read without blocking: the bench runs one update per port side by side,
// each in a process of its own.
#include <filesystem>
#include <string>
#include <vector>

class TChildProcess {
public:
  // Starts program with args (its own name not among them), standard input
  // empty. Raises std::runtime_error, saying why, when it cannot.
  TChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args);
  // A child still running is killed and waited for.
  ~TChildProcess();
  TChildProcess(const TChildProcess&) = delete;
  TChildProcess& operator=(const TChildProcess&) = delete;

  // What came on standard output or error since the last call.
  std::string ReadOutput();
  std::string ReadErrors();
  // False once the child has ended and both pipes are drained.
  bool Running();
  // The exit status of an ended child; -1 for one ended by a signal.
  int ExitStatus() const { return FExitStatus; }
  // Ctrl-C for the child (SIGINT; on Windows Ctrl-Break to its group).
  void Interrupt();

  // Waits at most ms until one of the children has output or has ended.
  static void WaitForAny(const std::vector<TChildProcess*>& children, int ms);

private:
  intptr_t FProcess = 0;       // pid (POSIX) or process handle (Windows)
  intptr_t FOutput = -1, FErrors = -1;  // read ends of the pipes
  bool FEnded = false;
  int FExitStatus = -1;
};

// This program's own executable, to start copies of itself.
std::filesystem::path OwnProgram();

// Whether this program's file has been replaced or removed since it started
// (a package upgrade): a copy started now would be another program, or none.
bool OwnProgramReplaced();
