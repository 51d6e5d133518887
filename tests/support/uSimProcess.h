#pragma once
// zot-logger-sim started as a real process on a pseudo-terminal, stopped
// when the object goes.
#include <string>
#include <vector>

class TSimProcess {
public:
  // Starts the simulator with these options; Path() is where it answers
  // (with --count N, where the first logger does: the others end in 2 to N).
  // With link, it answers there, as a logger plugged into the same socket.
  // With logFile, it logs what happens there instead of keeping quiet.
  explicit TSimProcess(const std::vector<std::string>& options, const std::string& link = {},
                       const std::string& logFile = {});
  ~TSimProcess();
  TSimProcess(const TSimProcess&) = delete;
  TSimProcess& operator=(const TSimProcess&) = delete;

  bool Ready() const { return FReady; }
  const std::string& Path() const { return FPath; }
  // Waits for the process to end by itself; its exit status, or -1.
  int WaitExit(int timeoutMs);

private:
  int FPid = -1;
  bool FReady = false;
  std::string FPath;
  std::string FDir;
};

// The directory of the project's built programs.
std::string BuiltProgram(const std::string& name);

// True when a run could start on the port now: it can be claimed and opened.
bool PortIsFree(const std::string& path);

// Whether the terminal is in exclusive mode, asked through a descriptor of
// our own (root may open an exclusive terminal).
bool IsExclusive(const std::string& path);
