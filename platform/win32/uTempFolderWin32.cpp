#include <windows.h>

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/uLeaveNow.h"
#include "platform/uTempFolder.h"
#include "platform/win32/uWin32Handle.h"

namespace fs = std::filesystem;

namespace {

constexpr wchar_t cPrefix[] = L"zot-update-";

// "zot-update-<pid>-..." of a process that no longer runs.
bool IsLeftByADeadProcess(const std::wstring& name) {
  if (name.rfind(cPrefix, 0) != 0) return false;
  wchar_t* end = nullptr;
  const unsigned long pid = std::wcstoul(name.c_str() + wcslen(cPrefix), &end, 10);
  if (pid == 0 || *end != L'-' || pid == GetCurrentProcessId()) return false;
  const THandle process(OpenProcess(SYNCHRONIZE, FALSE, pid));
  if (!process.Get()) return GetLastError() == ERROR_INVALID_PARAMETER;  // no such process
  return WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0;
}

void RemoveLeftOvers(const fs::path& base) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(base, error))
    if (entry.is_directory(error) && IsLeftByADeadProcess(entry.path().filename().wstring()))
      fs::remove_all(entry.path(), error);
}

}  // namespace

std::vector<fs::path> TempBaseCandidates() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return {};
  return {fs::path(temp)};
}

// The user's own temporary folder is private to the user by its access list.
std::string TempBaseProblem(const fs::path& folder) {
  std::error_code error;
  if (!fs::is_directory(folder, error)) return folder.string() + " is not a folder";
  return {};
}

TPrivateTempDir::TPrivateTempDir() {
  const auto candidates = TempBaseCandidates();
  if (candidates.empty() || !TempBaseProblem(candidates.front()).empty())
    throw std::runtime_error("cannot find the temporary folder");
  const fs::path base = candidates.front();
  RemoveLeftOvers(base);
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    wchar_t name[64];
    swprintf(name, 64, L"%ls%lu-%08x%08x", cPrefix, GetCurrentProcessId(), random(), random());
    const fs::path candidate = base / name;
    // The new folder inherits the temporary folder's owner-only access.
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      FPath = candidate;
      NotePrivateFolder(FPath.string().c_str());
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot create a folder in " + base.string());
}

TPrivateTempDir::~TPrivateTempDir() {
  NotePrivateFolder(nullptr);
  std::error_code ignored;
  fs::remove_all(FPath, ignored);
}

void RemoveLeftOverPrivateFolders() {
  for (const auto& base : TempBaseCandidates())
    if (TempBaseProblem(base).empty()) RemoveLeftOvers(base);
}
