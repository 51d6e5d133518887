#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "cli/uCliRun.h"
#include "cli/uConsole.h"
#include "platform/uLeaveNow.h"

namespace {

bool IsConsole(DWORD which) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

// Windows calls this on a thread of its own. Ctrl-C and Ctrl-Break are the
// interrupts of a run; a closed console window, a logoff or a shutdown end
// the process a few seconds later whatever we do, so they leave at once
// with the tool ended and the private folder removed.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      InterruptRun();
      return TRUE;
    default:
      LeaveNow(cExitInterrupted);
  }
}

}  // namespace

// Output is the same bytes as on POSIX: LF line ends, UTF-8 text.
void PrepareConsole() {
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
}

bool InputIsTerminal() { return IsConsole(STD_INPUT_HANDLE); }
bool OutputIsTerminal() { return IsConsole(STD_OUTPUT_HANDLE); }
bool ErrorIsTerminal() { return IsConsole(STD_ERROR_HANDLE); }

bool ErrorTakesEraseSequence() {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (!GetConsoleMode(error, &mode)) return false;
  return SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

int TerminalColumns() {
  for (DWORD stream : {STD_ERROR_HANDLE, STD_OUTPUT_HANDLE}) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(stream), &info)) return info.srWindow.Right - info.srWindow.Left + 1;
  }
  return 80;
}

void KeepRunsWhole() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }
