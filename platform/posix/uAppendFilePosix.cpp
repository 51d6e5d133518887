#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/posix/uFd.h"
#include "platform/uAppendFile.h"

namespace fs = std::filesystem;

void AppendWhole(const fs::path& file, const std::string& bytes) {
  const auto fail = [&](const char* what) {
    throw std::runtime_error(std::string("cannot ") + what + " " + file.string() + ": " + std::strerror(errno));
  };
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  const TFd fd(open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.Get() < 0) fail("open");
  if (flock(fd.Get(), LOCK_EX) != 0) fail("lock");
  const ssize_t written = write(fd.Get(), bytes.data(), bytes.size());
  if (written < 0) fail("write");
  if (static_cast<std::size_t>(written) != bytes.size()) {
    errno = ENOSPC;
    fail("write all of");
  }
  if (fdatasync(fd.Get()) != 0) fail("flush");
}

fs::path UserStateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state == '/') return state;
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/") / ".local" / "state";
}
