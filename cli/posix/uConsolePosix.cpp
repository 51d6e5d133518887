#include <unistd.h>

#include <csignal>

#include "cli/uCliRun.h"
#include "cli/uConsole.h"

namespace {

void OnInterrupt(int) { InterruptRun(); }

}  // namespace

void PrepareConsole() {}

bool InputIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool ErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }
bool ErrorTakesEraseSequence() { return true; }

// A closed pipe or a closed terminal must never end a run half-way: output
// that cannot be written is dropped, and a hang-up lets the run finish.
void KeepRunsWhole() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);
  struct sigaction action{};
  action.sa_handler = OnInterrupt;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}
