#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>

#include "platform/uLeaveNow.h"

namespace {

std::atomic<pid_t> RunningToolGroup{0};
// A path written whole before it is marked set, so that a handler never
// reads it half-written.
char PrivateFolder[PATH_MAX];
std::atomic<bool> PrivateFolderSet{false};

// The folder holds only files that we wrote; readdir is not safe in a signal
// handler, so its entries are listed with the system call itself.
void RemoveFlatFolder(const char* path) {
  const int dir = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return;
  alignas(8) char buffer[4096];
  for (;;) {
    const long n = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
    if (n <= 0) break;
    for (long at = 0; at < n;) {
      // struct linux_dirent64: inode, offset, record length, type, name.
      unsigned short length;
      std::memcpy(&length, buffer + at + 16, sizeof length);
      const char* name = buffer + at + 19;
      if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) unlinkat(dir, name, 0);
      at += length;
    }
  }
  close(dir);
  rmdir(path);
}

}  // namespace

void NoteRunningTool(intptr_t tool) { RunningToolGroup = static_cast<pid_t>(tool); }

void NotePrivateFolder(const char* path) {
  PrivateFolderSet = false;
  if (!path || std::strlen(path) >= sizeof PrivateFolder) return;
  std::strcpy(PrivateFolder, path);
  PrivateFolderSet = true;
}

void LeaveNow(int exitStatus) {
  const pid_t tool = RunningToolGroup;
  if (tool > 0) kill(-tool, SIGKILL);
  if (PrivateFolderSet) RemoveFlatFolder(PrivateFolder);
  _exit(exitStatus);
}
