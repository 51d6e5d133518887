/*
 * Keeps a tool's file open for as long as its TToolFile lives, whether the file was just written
 * from memory or was there before. Both constructors end in OpenForRunning, which also reports the
 * handle to NoteHeldToolFile; the destructor withdraws that note.
 */
#include <windows.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "platform/uToolFile.h"
#include "platform/win32/uLeaveNowWin32.h"
#include "platform/win32/uWin32Handle.h"
#include "platform/win32/uWin32Text.h"

namespace {

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path) {
  throw std::runtime_error("cannot " + what + " " + path.string() + ": " + SystemMessage(GetLastError()));
}

// Reading and starting stay possible; writing, renaming and deleting do not.
HANDLE OpenForRunning(const std::filesystem::path& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) Fail("open", path);
  NoteHeldToolFile(file);
  return file;
}

}  // namespace

TToolFile::TToolFile(const std::filesystem::path& path, const uint8_t* data, std::size_t size) : FPath(path) {
  {
    // CREATE_NEW fails when the path exists, so a file already there is never overwritten.
    const THandle out(
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (out.Get() == INVALID_HANDLE_VALUE) Fail("create", path);
    for (std::size_t done = 0; done < size;) {
      DWORD written = 0;
      // At most 1 MiB a call, which fits a DWORD: 2,500,000 bytes go as 1048576, 1048576 and
      // 402848.
      const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 20));
      if (!WriteFile(out.Get(), data + done, chunk, &written, nullptr) || written == 0) Fail("write", path);
      done += written;
    }
  }  // closed before it is opened for running
  // A handle still open for writing would clash with the read-only sharing asked for here.
  FHandle = reinterpret_cast<intptr_t>(OpenForRunning(path));
}

TToolFile::TToolFile(const std::filesystem::path& path)
    : FPath(path), FHandle(reinterpret_cast<intptr_t>(OpenForRunning(path))) {}

TToolFile::~TToolFile() {
  // Withdrawn first, so that the noted handle is not one already closed.
  NoteHeldToolFile(nullptr);
  CloseHandle(reinterpret_cast<HANDLE>(FHandle));
}
