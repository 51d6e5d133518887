#pragma once
// What differs between a POSIX terminal and a Windows console: whether a
// stream is interactive, how the status line is redrawn, and how Ctrl-C
// reaches the run.
#include <cstdlib>

// Called once at start, before any output.
void PrepareConsole();

bool InputIsTerminal();
bool OutputIsTerminal();
bool ErrorIsTerminal();

// Whether the error stream's terminal takes control sequences (erase to
// the end of the line, cursor up); not a dumb terminal (TERM=dumb), nor a
// Windows console that cannot be switched to them.
bool ErrorTakesEraseSequence();
// Whether colour is welcome where control sequences are: not when NO_COLOR
// asks for none.
inline bool ColourWelcome() {
  const char* noColour = std::getenv("NO_COLOR");
  return !(noColour && *noColour);
}
// The width of the terminal in columns (of the error stream's, else the
// output's), 80 where unknown.
int TerminalColumns();

// From here on an interrupt (Ctrl-C, Ctrl-\, SIGTERM, Ctrl-Break) goes to
// InterruptRun, and a closed pipe or terminal or a file size limit does not
// end the process.
void KeepRunsWhole();
