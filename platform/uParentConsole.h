#pragma once
// Where --version and --help of the desktop program are printed. A Windows
// program with windows has no console of its own: it attaches to the one it
// was started from, if any. Elsewhere the streams are there already.
void AttachToParentConsole();
