#include <windows.h>

#include <random>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/uLeaveNow.h"
#include "platform/uTempFolder.h"
#include "platform/win32/uLeaveNowWin32.h"
#include "platform/win32/uWin32Handle.h"

namespace fs = std::filesystem;

const std::size_t cPrivateFolderRandomLength = 16;  // two random numbers in hex

// The live updater holds its mark open without sharing it for writing or
// deleting: an open that asks for both fails until that process has gone.
void RemoveIfOwnerGone(const fs::path& folder) {
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ||
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)
    return;
  const HANDLE mark = CreateFileW((folder / cPrivateFolderMark).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (mark == INVALID_HANDLE_VALUE) return;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool plainFile = GetFileInformationByHandle(mark, &info) &&
                         (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  CloseHandle(mark);
  std::error_code ignored;
  if (plainFile) fs::remove_all(folder, ignored);
}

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

struct TPrivateTempDir::TOwnerMark {
  explicit TOwnerMark(HANDLE file) : File(file) {}
  THandle File;
};

TPrivateTempDir::TPrivateTempDir() {
  const auto candidates = TempBaseCandidates();
  if (candidates.empty() || !TempBaseProblem(candidates.front()).empty())
    throw std::runtime_error("cannot find the temporary folder");
  const fs::path base = candidates.front();
  RemoveLeftOvers(base);
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    wchar_t unique[64];
    swprintf(unique, 64, L"%lu-%08x%08x", GetCurrentProcessId(), random(), random());
    const fs::path candidate = base / (fs::path(cPrivateFolderPrefix).wstring() + unique);
    // The new folder inherits the temporary folder's owner-only access.
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      FPath = candidate;
      NotePrivateFolder(FPath.string().c_str());
      FMark = std::make_unique<TOwnerMark>(CreateFileW((FPath / cPrivateFolderMark).c_str(),
                                                       GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                       CREATE_NEW, 0, nullptr));
      if (FMark->File.Get() != INVALID_HANDLE_VALUE) {
        NotePrivateFolderMark(FMark->File.Get());
        return;
      }
      NotePrivateFolder(nullptr);
      RemoveDirectoryW(FPath.c_str());
      throw std::runtime_error("cannot mark the folder " + FPath.string() + " as ours");
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot create a folder in " + base.string());
}

TPrivateTempDir::~TPrivateTempDir() {
  NotePrivateFolder(nullptr);
  NotePrivateFolderMark(nullptr);
  FMark.reset();  // the mark, held without delete sharing, must go first
  std::error_code ignored;
  fs::remove_all(FPath, ignored);
}
