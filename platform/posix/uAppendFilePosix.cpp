#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>

#include "platform/posix/uFd.h"
#include "platform/uAppendFile.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const char* what, const fs::path& file, int error) {
  throw std::runtime_error(std::string("cannot ") + what + " " + file.string() + ": " + std::strerror(error));
}

// A bare name's folder is the current one, which exists.
void MakeFolders(const fs::path& file) {
  if (file.parent_path().empty()) return;
  std::error_code error;
  fs::create_directories(file.parent_path(), error);
  if (error) throw std::runtime_error("cannot make the folder " + file.parent_path().string() + ": " + error.message());
}

// Non-blocking, so that a FIFO cannot hold the open; anything but a regular
// file is refused before a byte is written.
int OpenRegular(const fs::path& file, int flags) {
  struct stat st{};
  if (stat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    throw std::runtime_error("cannot write " + file.string() + ": not a regular file");
  MakeFolders(file);
  const int fd = open(file.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    if (errno == EEXIST) return -1;
    Fail("open", file, errno);
  }
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    throw std::runtime_error("cannot write " + file.string() + ": not a regular file");
  }
  return fd;
}

// All of bytes at the end of the file, or the file as it was before.
// A write cut short is followed by another, which says why (a full disk,
// a file size limit).
void WriteAllOrTakeBack(int fd, const fs::path& file, const std::string& bytes, off_t before) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const int error = written < 0 ? errno : ENOSPC;
      (void)!ftruncate(fd, before);
      Fail("write all of", file, error);
    }
    done += static_cast<std::size_t>(written);
  }
  if (fdatasync(fd) != 0) Fail("flush", file, errno);
}

// A name beside file that no one can foresee, so that nothing can be
// planted there in advance: file's own name, 64 random bits, ".new".
fs::path UnforeseenNameBeside(const fs::path& file) {
  std::random_device random;
  const unsigned long long bits = (static_cast<unsigned long long>(random()) << 32) ^ random();
  char tail[32];
  std::snprintf(tail, sizeof tail, ".%016llx.new", bits);
  return file.parent_path() / (file.filename().string() + tail);
}

}  // namespace

void AppendWhole(const fs::path& file, const std::string& bytes) {
  const TFd fd(OpenRegular(file, O_RDWR | O_APPEND | O_CREAT));
  if (flock(fd.Get(), LOCK_EX) != 0) Fail("lock", file, errno);
  const off_t before = lseek(fd.Get(), 0, SEEK_END);
  if (before < 0) Fail("read the end of", file, errno);
  char last = '\n';
  if (before > 0 && pread(fd.Get(), &last, 1, before - 1) != 1) Fail("read the end of", file, errno);
  WriteAllOrTakeBack(fd.Get(), file, last == '\n' ? bytes : "\n" + bytes, before);
}

bool WriteNewFile(const fs::path& file, const std::string& bytes) {
  const int opened = OpenRegular(file, O_WRONLY | O_CREAT | O_EXCL);
  if (opened < 0) return false;
  const TFd fd(opened);
  try {
    WriteAllOrTakeBack(fd.Get(), file, bytes, 0);
  } catch (...) {
    unlink(file.c_str());
    throw;
  }
  return true;
}

void ReplaceWhole(const fs::path& file, const std::string& bytes) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const fs::path next = UnforeseenNameBeside(file);
    if (!WriteNewFile(next, bytes)) continue;  // taken after all: another name
    // rename() replaces a link at file itself, never what it points at.
    if (rename(next.c_str(), file.c_str()) != 0) {
      const int error = errno;
      unlink(next.c_str());
      Fail("replace", file, error);
    }
    return;
  }
  throw std::runtime_error("cannot replace " + file.string() + ": no new name beside it was free");
}

void LetWritesOverTheSizeLimitFail() { std::signal(SIGXFSZ, SIG_IGN); }

fs::path UserStateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state == '/') return state;
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/") / ".local" / "state";
}
