#include <windows.h>

#include <random>
#include <stdexcept>
#include <system_error>

#include "platform/uTempFolder.h"

TPrivateTempDir::TPrivateTempDir() {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) throw std::runtime_error("cannot find the temporary folder");
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    wchar_t name[32];
    swprintf(name, 32, L"zot-update-%08x%08x", random(), random());
    const std::filesystem::path candidate = std::filesystem::path(temp) / name;
    // The user's own temporary folder; the new directory inherits its
    // owner-only access.
    if (CreateDirectoryW(candidate.c_str(), nullptr)) {
      FPath = candidate;
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TPrivateTempDir::~TPrivateTempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}
