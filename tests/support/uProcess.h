#pragma once
// Runs one of the project's programs to its end and keeps what it printed.
#include <string>
#include <vector>

struct TProcessResult {
  int Exit = -1;  // -1 when it had to be killed or did not start
  std::string Out;
  std::string Err;
  double CpuSeconds = 0;   // user and system time of the program
  double WallSeconds = 0;
  std::vector<std::string> OutLines() const;
};

// env: extra NAME=VALUE settings on top of this process's environment.
TProcessResult RunProgram(const std::vector<std::string>& args, int timeoutSeconds = 120,
                          const std::vector<std::string>& env = {});
