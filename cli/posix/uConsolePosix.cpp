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

// A closed pipe, a closed terminal or a file size limit must never end a run
// half-way: output that cannot be written is dropped, a hang-up lets the run
// finish, a write over the limit fails and says so. Ctrl-\ is a Ctrl-C.
void KeepRunsWhole() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  struct sigaction action{};
  action.sa_handler = OnInterrupt;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGQUIT, &action, nullptr);
}
