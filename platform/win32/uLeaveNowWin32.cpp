#include <windows.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/uLeaveNow.h"

namespace {

// Windows calls a console control handler on a thread of its own, not in a
// signal context: plain locking serves.
std::mutex Guard;
HANDLE RunningToolJob = nullptr;
std::string PrivateFolder;

}  // namespace

void NoteRunningTool(intptr_t tool) {
  std::lock_guard lock(Guard);
  RunningToolJob = reinterpret_cast<HANDLE>(tool);
}

void NotePrivateFolder(const char* path) {
  std::lock_guard lock(Guard);
  PrivateFolder = path ? path : "";
}

void LeaveNow(int exitStatus) {
  {
    std::lock_guard lock(Guard);
    if (RunningToolJob) TerminateJobObject(RunningToolJob, 1);
    std::error_code ignored;
    if (!PrivateFolder.empty()) std::filesystem::remove_all(std::filesystem::path(PrivateFolder), ignored);
  }
  ExitProcess(static_cast<UINT>(exitStatus));
}
