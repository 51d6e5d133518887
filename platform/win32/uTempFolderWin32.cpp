#include <windows.h>

#include <chrono>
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

namespace {

// Junctions, symbolic links and mount points all carry this attribute.
bool IsLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

// A folder open without delete sharing can be neither renamed nor replaced
// while we work in it. Null when it is a link or no folder.
HANDLE HoldFolder(const fs::path& folder) {
  const HANDLE handle =
      CreateFileW(folder.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return nullptr;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
      !IsLink(info.dwFileAttributes))
    return handle;
  CloseHandle(handle);
  return nullptr;
}

struct TEntry {
  std::wstring Name;
  DWORD Attributes;
};

// What folder holds; false when it cannot be read.
bool EntriesOf(const fs::path& folder, std::vector<TEntry>& entries) {
  WIN32_FIND_DATAW found;
  const HANDLE find =
      FindFirstFileExW((folder / L"*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") entries.push_back({name, found.dwFileAttributes});
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return true;
}

// Empties folder but for keep: a link goes itself, never what it leads to.
// True when only keep is left.
bool EmptyFolder(const fs::path& folder, const std::wstring& keep, std::vector<std::string>& left) {
  std::vector<TEntry> entries;
  if (!EntriesOf(folder, entries)) return false;
  bool empty = true;
  for (const auto& entry : entries) {
    if (entry.Name == keep) continue;
    const fs::path path = folder / entry.Name;
    const bool isFolder = (entry.Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    bool gone;
    if (IsLink(entry.Attributes)) {
      gone = isFolder ? RemoveDirectoryW(path.c_str()) : DeleteFileW(path.c_str());
      if (!gone) left.push_back(path.string() + ": a link that cannot be removed; left as it is");
    } else if (isFolder) {
      THandle held(HoldFolder(path));
      gone = held.Get() && EmptyFolder(path, {}, left);
      held.Close();
      gone = gone && RemoveDirectoryW(path.c_str());
    } else {
      gone = DeleteFileW(path.c_str());
    }
    empty = empty && gone;
  }
  return empty;
}

// Removes folder while its mark, open without sharing, keeps everyone else
// out: all else first, then the mark, then the folder.
void RemoveMarkedFolder(const fs::path& folder, THandle& held, THandle& mark,
                        const std::function<void()>& whileMarkHeld, std::vector<std::string>& left) {
  if (!EmptyFolder(folder, fs::path(cPrivateFolderMark).wstring(), left)) return;
  if (whileMarkHeld) whileMarkHeld();
  FILE_DISPOSITION_INFO gone{TRUE};
  if (!SetFileInformationByHandle(mark.Get(), FileDispositionInfo, &gone, sizeof gone)) return;
  mark.Close();
  held.Close();
  RemoveDirectoryW(folder.c_str());
}

// A start killed between making its folder and its mark leaves the folder
// empty; a young one may be one that its start is still making.
bool LeftUnmarked(const fs::path& folder, HANDLE held) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(held, &info)) return false;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const auto ticks = [](const FILETIME& time) {  // of 100 ns
    return static_cast<ULONGLONG>(time.dwHighDateTime) << 32 | time.dwLowDateTime;
  };
  const ULONGLONG age = std::chrono::duration_cast<std::chrono::seconds>(cUnmarkedFolderAge).count() * 10'000'000ULL;
  if (ticks(now) < ticks(info.ftLastWriteTime) + age) return false;
  std::vector<TEntry> entries;
  return EntriesOf(folder, entries) && entries.empty();
}

}  // namespace

// The live updater holds its mark open without sharing it for writing or
// deleting: an open that asks for both fails until that process has gone,
// and then keeps everyone else out of the mark until it is removed.
std::vector<std::string> RemoveIfOwnerGone(const fs::path& folder, const std::function<void()>& whileMarkHeld) {
  std::vector<std::string> left;
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 || IsLink(attributes))
    return left;
  THandle held(HoldFolder(folder));
  if (!held.Get()) return left;
  THandle mark(CreateFileW((folder / cPrivateFolderMark).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                           OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (mark.Get() == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND && LeftUnmarked(folder, held.Get())) {
      held.Close();
      RemoveDirectoryW(folder.c_str());  // only while it is empty
    }
    return left;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(mark.Get(), &info) &&
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0)
    RemoveMarkedFolder(folder, held, mark, whileMarkHeld, left);
  return left;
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
      // Made and held in one call: no one ever finds it unheld while we live.
      FMark = std::make_unique<TOwnerMark>(CreateFileW((FPath / cPrivateFolderMark).c_str(),
                                                       GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                                       nullptr, CREATE_NEW, 0, nullptr));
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

// As a left-over's: what the tool left, then the mark, held till then.
TPrivateTempDir::~TPrivateTempDir() {
  NotePrivateFolder(nullptr);
  NotePrivateFolderMark(nullptr);
  THandle none;
  std::vector<std::string> ignored;
  RemoveMarkedFolder(FPath, none, FMark->File, {}, ignored);
}
