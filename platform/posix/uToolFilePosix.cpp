/*
 * Writes a program to a new file, or opens an existing one, and holds a read-only descriptor to it
 * until destruction. After writing, the file is reopened by name and compared with what was
 * written.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/uToolFile.h"

namespace {

// Reads errno, so nothing that may change it can run between the failed call and this one.
[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path) {
  throw std::runtime_error("cannot " + what + " " + path.string() + ": " + std::strerror(errno));
}

int OpenForRunning(const std::filesystem::path& path, int flags = 0) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
  if (fd < 0) Fail("open", path);
  return fd;
}

}  // namespace

TToolFile::TToolFile(const std::filesystem::path& path, const uint8_t* data, std::size_t size) : FPath(path) {
  // O_EXCL refuses a name that already exists, even as a symbolic link, so no existing file is
  // overwritten.
  const int out = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
  if (out < 0) Fail("create", path);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = write(out, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Closing may overwrite errno, which Fail still has to report.
      const int error = errno;
      close(out);
      errno = error;
      Fail("write", path);
    }
    done += static_cast<std::size_t>(n);
  }
  struct stat written{};
  fstat(out, &written);
  // A writable descriptor would make the program busy to start.
  if (close(out) != 0) Fail("write", path);
  const int fd = OpenForRunning(path, O_NOFOLLOW);
  struct stat held{};
  // Device and inode together identify a file, so a different file under the same name is caught
  // here.
  if (fstat(fd, &held) != 0 || held.st_dev != written.st_dev || held.st_ino != written.st_ino) {
    close(fd);
    throw std::runtime_error(path.string() + " was replaced while it was written");
  }
  FHandle = fd;
}

TToolFile::TToolFile(const std::filesystem::path& path) : FPath(path), FHandle(OpenForRunning(path)) {}

TToolFile::~TToolFile() { close(static_cast<int>(FHandle)); }
