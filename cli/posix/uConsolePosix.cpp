#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "cli/uCliRun.h"
#include "cli/uConsole.h"
#include "platform/uAppendFile.h"

namespace {

void OnInterrupt(int) { InterruptRun(); }

}  // namespace

void PrepareConsole() {}

bool InputIsTerminal() { return isatty(STDIN_FILENO) == 1; }
bool OutputIsTerminal() { return isatty(STDOUT_FILENO) == 1; }
bool ErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

bool ErrorTakesEraseSequence() {
  const char* term = std::getenv("TERM");
  return ErrorIsTerminal() && !(term && std::strcmp(term, "dumb") == 0);
}

int TerminalColumns() {
  for (int stream : {STDERR_FILENO, STDOUT_FILENO}) {
    winsize size{};
    if (ioctl(stream, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  }
  return 80;
}

// A closed pipe, a closed terminal or a file size limit must never end a run
// half-way: output that cannot be written is dropped, a hang-up lets the run
// finish, a write over the limit fails and says so. Ctrl-\ is a Ctrl-C.
void KeepRunsWhole() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGHUP, SIG_IGN);
  LetWritesOverTheSizeLimitFail();
  struct sigaction action{};
  action.sa_handler = OnInterrupt;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGQUIT, &action, nullptr);
}
