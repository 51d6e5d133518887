#pragma once
// Owners of Windows handles: each closes what it holds when it goes.
#include <windows.h>

class THandle {
public:
  explicit THandle(HANDLE handle = nullptr) : FHandle(handle) {}
  ~THandle() { Close(); }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  HANDLE Get() const { return FHandle; }
  // Gives the handle up to whoever keeps it from now on.
  HANDLE Release() {
    const HANDLE handle = FHandle;
    FHandle = nullptr;
    return handle;
  }
  void Close() {
    if (FHandle && FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
    FHandle = nullptr;
  }

private:
  HANDLE FHandle;
};

// A registry key opened for reading; Get() is null when it could not be.
class TRegKey {
public:
  TRegKey(HKEY root, const wchar_t* path) {
    if (RegOpenKeyExW(root, path, 0, KEY_QUERY_VALUE, &FKey) != ERROR_SUCCESS) FKey = nullptr;
  }
  ~TRegKey() {
    if (FKey) RegCloseKey(FKey);
  }
  TRegKey(const TRegKey&) = delete;
  TRegKey& operator=(const TRegKey&) = delete;
  HKEY Get() const { return FKey; }

private:
  HKEY FKey = nullptr;
};
