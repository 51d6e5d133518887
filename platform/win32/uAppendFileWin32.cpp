#include <windows.h>
#include <shlobj.h>

#include <stdexcept>

#include "platform/uAppendFile.h"
#include "platform/win32/uWin32Handle.h"
#include "platform/win32/uWin32Text.h"

namespace fs = std::filesystem;

// A handle opened for appending alone makes every write land whole at the end.
void AppendWhole(const fs::path& file, const std::string& bytes) {
  const auto fail = [&](const char* what) {
    throw std::runtime_error(std::string("cannot ") + what + " " + file.string() + ": " + SystemMessage(GetLastError()));
  };
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  const THandle out(CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (out.Get() == INVALID_HANDLE_VALUE) fail("open");
  OVERLAPPED everything{};
  if (!LockFileEx(out.Get(), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &everything)) fail("lock");
  DWORD written = 0;
  const BOOL wrote = WriteFile(out.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  const BOOL flushed = wrote && FlushFileBuffers(out.Get());
  UnlockFileEx(out.Get(), 0, MAXDWORD, MAXDWORD, &everything);
  if (!wrote || written != bytes.size()) fail("write");
  if (!flushed) fail("flush");
}

fs::path UserStateFolder() {
  wchar_t* folder = nullptr;
  fs::path path;
  if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder) == S_OK) path = folder;
  CoTaskMemFree(folder);
  return path;
}
