#include <windows.h>

#include <cstdio>

#include "platform/uParentConsole.h"

void AttachToParentConsole() {
  // Output already going to a file or a pipe stays there.
  if (GetFileType(GetStdHandle(STD_OUTPUT_HANDLE)) != FILE_TYPE_UNKNOWN) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;
  std::freopen("CONOUT$", "w", stdout);
  std::freopen("CONOUT$", "w", stderr);
}
