#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <random>
#include <stdexcept>

#include "platform/uAppendFile.h"
#include "platform/win32/uWin32Handle.h"
#include "platform/win32/uWin32Text.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const char* what, const fs::path& file, DWORD error) {
  throw std::runtime_error(std::string("cannot ") + what + " " + file.string() + ": " + SystemMessage(error));
}

// A file on a disk, not a pipe or a device; null when disposition is
// CREATE_NEW and the file exists. A link (a symbolic link, a junction) is
// opened as itself, never followed, and refused.
// A bare name's folder is the current one, which exists.
void MakeFolders(const fs::path& file) {
  if (file.parent_path().empty()) return;
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) throw std::runtime_error("cannot make the folder " + file.parent_path().string() + ": " + error.message());
}

HANDLE OpenRegular(const fs::path& file, DWORD disposition) {
  MakeFolders(file);
  THandle out(CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (out.Get() == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_FILE_EXISTS) return nullptr;
    Fail("open", file, GetLastError());
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(out.Get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(out.Get(), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    throw std::runtime_error("cannot write " + file.string() + ": not a regular file");
  return out.Release();
}

// All of bytes at the end of the file, or the file as it was before.
void WriteAllOrTakeBack(HANDLE out, const fs::path& file, const std::string& bytes, LARGE_INTEGER before) {
  DWORD written = 0;
  const BOOL wrote = SetFilePointerEx(out, before, nullptr, FILE_BEGIN) &&
                     WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  if (wrote && written == bytes.size()) {
    if (!FlushFileBuffers(out)) Fail("flush", file, GetLastError());
    return;
  }
  const DWORD error = wrote ? ERROR_DISK_FULL : GetLastError();
  SetFilePointerEx(out, before, nullptr, FILE_BEGIN);
  SetEndOfFile(out);
  Fail("write all of", file, error);
}

// A name beside file that no one can foresee, so that nothing can be
// planted there in advance: file's own name, 64 random bits, ".new".
fs::path UnforeseenNameBeside(const fs::path& file) {
  std::random_device random;
  const unsigned long long bits = (static_cast<unsigned long long>(random()) << 32) ^ random();
  wchar_t tail[32];
  std::swprintf(tail, sizeof tail / sizeof *tail, L".%016llx.new", bits);
  return file.parent_path() / (file.filename().wstring() + tail);
}

}  // namespace

void AppendWhole(const fs::path& file, const std::string& bytes) {
  const THandle out(OpenRegular(file, OPEN_ALWAYS));
  OVERLAPPED everything{};
  if (!LockFileEx(out.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &everything)) Fail("lock", file, GetLastError());
  struct TUnlock {
    HANDLE File;
    OVERLAPPED* Range;
    ~TUnlock() { UnlockFileEx(File, 0, MAXDWORD, MAXDWORD, Range); }
  } unlock{out.Get(), &everything};
  LARGE_INTEGER before{};
  if (!GetFileSizeEx(out.Get(), &before)) Fail("read the end of", file, GetLastError());
  char last = '\n';
  if (before.QuadPart > 0) {
    LARGE_INTEGER at;
    at.QuadPart = before.QuadPart - 1;
    DWORD got = 0;
    if (!SetFilePointerEx(out.Get(), at, nullptr, FILE_BEGIN) || !ReadFile(out.Get(), &last, 1, &got, nullptr) || got != 1)
      Fail("read the end of", file, GetLastError());
  }
  WriteAllOrTakeBack(out.Get(), file, last == '\n' ? bytes : "\n" + bytes, before);
}

bool WriteNewFile(const fs::path& file, const std::string& bytes) {
  const THandle out(OpenRegular(file, CREATE_NEW));
  if (!out.Get()) return false;
  try {
    WriteAllOrTakeBack(out.Get(), file, bytes, LARGE_INTEGER{});
  } catch (...) {
    DeleteFileW(file.c_str());
    throw;
  }
  return true;
}

void ReplaceWhole(const fs::path& file, const std::string& bytes) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const fs::path next = UnforeseenNameBeside(file);
    if (!WriteNewFile(next, bytes)) continue;  // taken after all: another name
    // Moving over a link replaces the link itself, never what it points at.
    if (!MoveFileExW(next.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      const DWORD error = GetLastError();
      DeleteFileW(next.c_str());
      Fail("replace", file, error);
    }
    return;
  }
  throw std::runtime_error("cannot replace " + file.string() + ": no new name beside it was free");
}

namespace {

// A live file's lock: one byte far past any content, so that it never
// keeps a reader from the text.
constexpr DWORD cLockAtHigh = 0x40000000;

bool LockLiveFile(HANDLE file, DWORD flags) {
  OVERLAPPED at{};
  at.OffsetHigh = cLockAtHigh;
  return LockFileEx(file, flags | LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != 0;
}

// Removed once the last handle to it closes; no new open finds it meanwhile.
bool MarkForRemoval(HANDLE file) {
  FILE_DISPOSITION_INFO remove{};
  remove.DeleteFile = TRUE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &remove, sizeof remove) != 0;
}


HANDLE OpenShared(const fs::path& file, DWORD access, DWORD disposition) {
  return CreateFileW(file.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     disposition, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// A live file's handle has no right to delete: a program that reads it
// meanwhile (and shares no delete) may open it. Where it cannot go, it is
// emptied.
void RemoveOrEmpty(HANDLE file, const fs::path& path) {
  const THandle remover(OpenShared(path, DELETE, OPEN_EXISTING));
  if (remover.Get() != INVALID_HANDLE_VALUE && MarkForRemoval(remover.Get())) return;
  SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN);
  SetEndOfFile(file);
}

class TWin32LiveFile final : public TLiveFile {
public:
  TWin32LiveFile(HANDLE file, fs::path path) : FFile(file), FPath(std::move(path)) {}

  void Append(const std::string& bytes) override {
    LARGE_INTEGER before{};
    if (!GetFileSizeEx(FFile.Get(), &before)) Fail("read the end of", FPath, GetLastError());
    WriteAllOrTakeBack(FFile.Get(), FPath, bytes, before);
  }

  // Marked for removal while still locked: no one takes it for work that
  // never finished.
  void Remove() override { RemoveOrEmpty(FFile.Get(), FPath); }

private:
  THandle FFile;
  fs::path FPath;
};

std::string ReadAll(HANDLE file) {
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  return text;
}

}  // namespace

std::unique_ptr<TLiveFile> MakeLiveFile(const fs::path& file, const std::string& bytes) {
  MakeFolders(file);
  for (int attempt = 0; attempt < 8; ++attempt) {
    const fs::path next = UnforeseenNameBeside(file);
    THandle out(OpenShared(next, GENERIC_READ | GENERIC_WRITE, CREATE_NEW));
    if (out.Get() == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;  // taken after all: another name
      Fail("open", next, GetLastError());
    }
    // Locked and written before it has its name: a file found by that name
    // is at work or left, never half made.
    try {
      if (!LockLiveFile(out.Get(), 0)) Fail("lock", next, GetLastError());
      WriteAllOrTakeBack(out.Get(), next, bytes, LARGE_INTEGER{});
    } catch (...) {
      out.Close();
      DeleteFileW(next.c_str());
      throw;
    }
    if (!MoveFileExW(next.c_str(), file.c_str(), MOVEFILE_WRITE_THROUGH)) {
      const DWORD failed = GetLastError();
      out.Close();
      DeleteFileW(next.c_str());
      if (failed == ERROR_ALREADY_EXISTS || failed == ERROR_FILE_EXISTS) return nullptr;
      Fail("make", file, failed);
    }
    return std::make_unique<TWin32LiveFile>(out.Release(), file);
  }
  throw std::runtime_error("cannot make " + file.string() + ": no new name beside it was free");
}

void CloseLeftLiveFiles(const fs::path& folder, const std::string& suffix,
                        const std::function<bool(const std::string& name, const std::string& text)>& close) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
    const THandle file(OpenShared(entry.path(), GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING));
    if (file.Get() == INVALID_HANDLE_VALUE || GetFileType(file.Get()) != FILE_TYPE_DISK) continue;
    if (!LockLiveFile(file.Get(), LOCKFILE_FAIL_IMMEDIATELY)) continue;  // its work goes on
    FILE_STANDARD_INFO standard{};
    if (!GetFileInformationByHandleEx(file.Get(), FileStandardInfo, &standard, sizeof standard) ||
        standard.DeletePending)
      continue;  // closed meanwhile, by another
    const std::string text = ReadAll(file.Get());
    if (text.empty() || close(name, text)) RemoveOrEmpty(file.Get(), entry.path());
  }
}

// Windows ends no process for a write over a limit: the write just fails.
void LetWritesOverTheSizeLimitFail() {}

fs::path UserStateFolder() {
  wchar_t* folder = nullptr;
  fs::path path;
  if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder) == S_OK) path = folder;
  CoTaskMemFree(folder);
  return path;
}
