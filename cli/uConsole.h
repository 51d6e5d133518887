#pragma once
// What differs between a POSIX terminal and a Windows console: whether a
// stream is interactive, how the status line is redrawn, and how Ctrl-C
// reaches the run.

// Called once at start, before any output.
void PrepareConsole();

bool InputIsTerminal();
bool ErrorIsTerminal();

// Whether the error stream's terminal takes "\033[K" (erase to the end of
// the line); where not, the status line is blanked with spaces.
bool ErrorTakesEraseSequence();

// From here on an interrupt (Ctrl-C, Ctrl-\, SIGTERM, Ctrl-Break) goes to
// InterruptRun, and a closed pipe or terminal or a file size limit does not
// end the process.
void KeepRunsWhole();
