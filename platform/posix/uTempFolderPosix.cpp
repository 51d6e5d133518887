#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/uTempFolder.h"

TPrivateTempDir::TPrivateTempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/zot-update-XXXXXX";
  // mkdtemp makes the directory with mode 0700 under a random name.
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("cannot create a temporary directory: " + std::string(std::strerror(errno)));
  FPath = pattern;
}

TPrivateTempDir::~TPrivateTempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(FPath, ignored);
}
