#include "platform/win32/uLeaveNowWin32.h"

#include <chrono>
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
HANDLE HeldToolFile = nullptr;
HANDLE HeldFolderMark = nullptr;
std::string PrivateFolder;

// Ending a job is asynchronous: the folder can go only when the tool's
// image is no longer in use.
void WaitUntilEmpty(HANDLE job) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
  while (QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr) &&
         info.ActiveProcesses > 0 && std::chrono::steady_clock::now() < until)
    Sleep(10);
}

}  // namespace

void NoteRunningTool(intptr_t tool) {
  std::lock_guard lock(Guard);
  RunningToolJob = reinterpret_cast<HANDLE>(tool);
}

void NoteHeldToolFile(HANDLE file) {
  std::lock_guard lock(Guard);
  HeldToolFile = file;
}

void NotePrivateFolderMark(HANDLE mark) {
  std::lock_guard lock(Guard);
  HeldFolderMark = mark;
}

void NotePrivateFolder(const char* path) {
  std::lock_guard lock(Guard);
  PrivateFolder = path ? path : "";
}

// The lock is kept to the end: no other thread closes what is closed here.
void LeaveNow(int exitStatus) {
  Guard.lock();
  if (RunningToolJob) {
    TerminateJobObject(RunningToolJob, 1);
    WaitUntilEmpty(RunningToolJob);
  }
  if (HeldToolFile) CloseHandle(HeldToolFile);
  if (HeldFolderMark) CloseHandle(HeldFolderMark);
  std::error_code ignored;
  if (!PrivateFolder.empty()) std::filesystem::remove_all(std::filesystem::path(PrivateFolder), ignored);
  ExitProcess(static_cast<UINT>(exitStatus));
}
