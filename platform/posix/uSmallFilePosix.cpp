/*
 * Reads a whole regular file into a string and throws std::runtime_error, naming the path, when it
 * cannot or when the file exceeds the caller's limit. The type check, size check and reads all go
 * through one descriptor, so renaming another file over the path midway changes nothing.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "platform/posix/uFd.h"
#include "platform/uSmallFile.h"

std::string ReadSmallFile(const std::filesystem::path& path, std::size_t limit) {
  const std::string name = path.string();
  // Not blocking: opening a FIFO for reading would wait for a writer.
  const TFd owner(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  const int fd = owner.Get();
  if (fd < 0) throw std::runtime_error("cannot open " + name + ": " + std::strerror(errno));
  struct stat st{};
  if (fstat(fd, &st) != 0) throw std::runtime_error("cannot read " + name + ": " + std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw std::runtime_error(name + " is not a regular file");
  // The limit is inclusive: with 65536, a file of 65536 bytes passes and one of 65537 throws,
  // reporting 64 KiB.
  if (static_cast<std::size_t>(st.st_size) > limit)
    throw std::runtime_error(name + " is larger than " + std::to_string(limit / 1024) + " KiB");
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw std::runtime_error("cannot read " + name + ": " + std::strerror(errno));
    if (n == 0) return text;
    text.append(buffer, static_cast<std::size_t>(n));
    // It may grow while it is read.
    if (text.size() > limit)
      throw std::runtime_error(name + " is larger than " + std::to_string(limit / 1024) + " KiB");
  }
}
