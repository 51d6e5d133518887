#pragma once
// Leaving at once (a second Ctrl-C) must still end the DFU tool and remove
// the private folder: the console runner and the folder note here what they
// hold, and LeaveNow ends both, then the process. LeaveNow is safe to call
// from a signal handler.
#include <cstdint>

[[noreturn]] void LeaveNow(int exitStatus);

// The running tool (POSIX: its process group; Windows: its job), 0 for none.
void NoteRunningTool(intptr_t tool);
// The private folder, null for none. The path is copied.
void NotePrivateFolder(const char* path);
