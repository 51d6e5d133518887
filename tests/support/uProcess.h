#pragma once
// Runs one of the project's programs and keeps what it printed.
#include <string>
#include <vector>

#include "platform/posix/uFd.h"

struct TProcessResult {
  int Exit = -1;  // -1 when it had to be killed or did not start
  int Signal = 0;  // the signal that ended it, if one did
  std::string Out;
  std::string Err;
  double CpuSeconds = 0;   // user and system time of the program
  double WallSeconds = 0;
  std::vector<std::string> OutLines() const;
};

// A program running in the background; standard output and error go to
// files unless outToPipe, when standard output is a pipe that the test reads
// and may close.
class TRunningProgram {
public:
  // env: extra NAME=VALUE settings on top of this process's environment.
  TRunningProgram(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                  bool outToPipe = false);
  ~TRunningProgram();
  TRunningProgram(const TRunningProgram&) = delete;
  TRunningProgram& operator=(const TRunningProgram&) = delete;

  int Pid() const { return FPid; }
  void Signal(int signal) const;
  // Waits until the text appears in what it printed (both streams), as
  // many times as asked; false when the wait ran out.
  bool WaitForOutput(const std::string& text, int timeoutMs, int times = 1);
  // How often the text appears in what it printed so far.
  int TimesPrinted(const std::string& text) const;
  // What it printed so far, both streams.
  std::string Printed() const;
  // With outToPipe: reads n lines from the pipe, then closes it.
  std::vector<std::string> ReadLinesAndClose(std::size_t n);
  // Waits for the end; kills it when it takes longer than the limit.
  TProcessResult Wait(int timeoutSeconds);

private:
  int FPid = -1;
  TFd FPipe;  // the read end, with outToPipe
  std::string FDir;
  std::string FPipeRead;
  double FStartSeconds = 0;
};

TProcessResult RunProgram(const std::vector<std::string>& args, int timeoutSeconds = 120,
                          const std::vector<std::string>& env = {});

// The running processes whose command line mentions the text.
std::vector<int> ProcessesMentioning(const std::string& text);

// How often the part appears in what a program printed.
std::size_t Count(const std::string& text, const std::string& part);
