/*
 * Reads a whole disk file into a string through one handle, checking its kind and size before any
 * memory is set aside for it. Failures are thrown with the file's name in the text.
 */
#include <windows.h>

#include <stdexcept>

#include "platform/uSmallFile.h"
#include "platform/win32/uWin32Handle.h"
#include "platform/win32/uWin32Text.h"

std::string ReadSmallFile(const std::filesystem::path& path, std::size_t limit) {
  const std::string name = path.string();
  // Sharing for reading alone keeps others from opening the file for writing between the size
  // check and the read.
  const THandle owner(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
  const HANDLE file = owner.Get();
  if (file == INVALID_HANDLE_VALUE)
    throw std::runtime_error("cannot open " + name + ": " + SystemMessage(GetLastError()));
  // A pipe or a device is no file to read whole.
  if (GetFileType(file) != FILE_TYPE_DISK) throw std::runtime_error(name + " is not a regular file");
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size)) throw std::runtime_error("cannot read " + name);
  // A file of exactly limit bytes is still accepted.
  if (static_cast<unsigned long long>(size.QuadPart) > limit)
    throw std::runtime_error(name + " is larger than " + std::to_string(limit / 1024) + " KiB");
  std::string text(static_cast<std::size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  if (!text.empty() && (!ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &got, nullptr)))
    throw std::runtime_error("cannot read " + name);
  // A read may deliver fewer bytes than asked; the zero filling behind them is cut off.
  text.resize(got);
  return text;
}
