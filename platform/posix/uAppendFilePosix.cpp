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

namespace {

// The folder's entries on the disk too, as a file's data is after fdatasync.
void FlushFolder(const fs::path& folder) {
  const TFd fd(open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() >= 0) (void)fsync(fd.Get());
}

void RemoveOrEmpty(int fd, const fs::path& file) {
  if (unlink(file.c_str()) == 0) return FlushFolder(file.parent_path());
  (void)!ftruncate(fd, 0);
}

class TPosixLiveFile final : public TLiveFile {
public:
  TPosixLiveFile(int fd, fs::path file) : FFd(fd), FFile(std::move(file)) {}

  void Append(const std::string& bytes) override {
    const off_t before = lseek(FFd.Get(), 0, SEEK_END);
    if (before < 0) Fail("read the end of", FFile, errno);
    WriteAllOrTakeBack(FFd.Get(), FFile, bytes, before);
  }

  // Gone from its folder before its lock: whoever opened it meanwhile finds
  // it has no name left once the lock is theirs.
  void Remove() override { RemoveOrEmpty(FFd.Get(), FFile); }

private:
  TFd FFd;
  fs::path FFile;
};

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace

std::unique_ptr<TLiveFile> MakeLiveFile(const fs::path& file, const std::string& bytes) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const fs::path next = UnforeseenNameBeside(file);
    const int opened = OpenRegular(next, O_RDWR | O_APPEND | O_CREAT | O_EXCL);
    if (opened < 0) continue;  // taken after all: another name
    TFd fd(opened);
    // Locked and written before it has its name: a file found by that name
    // is at work or left, never half made. A second name made by link()
    // never replaces a file, on every file system.
    try {
      if (flock(fd.Get(), LOCK_EX) != 0) Fail("lock", next, errno);
      WriteAllOrTakeBack(fd.Get(), next, bytes, 0);
      if (link(next.c_str(), file.c_str()) != 0) {
        if (errno != EEXIST) Fail("make", file, errno);
        unlink(next.c_str());
        return nullptr;
      }
    } catch (...) {
      unlink(next.c_str());
      throw;
    }
    unlink(next.c_str());
    FlushFolder(file.parent_path());
    return std::make_unique<TPosixLiveFile>(fd.Release(), file);
  }
  throw std::runtime_error("cannot make " + file.string() + ": no new name beside it was free");
}

void CloseLeftLiveFiles(const fs::path& folder, const std::string& suffix,
                        const std::function<bool(const std::string& name, const std::string& text)>& close) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (name.size() <= suffix.size() || !name.ends_with(suffix)) continue;
    const TFd fd(open(entry.path().c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st{};
    if (fd.Get() < 0 || fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) continue;         // its work goes on
    if (fstat(fd.Get(), &st) != 0 || st.st_nlink == 0) continue;  // closed meanwhile, by another
    const std::string text = ReadAll(fd.Get());
    if (text.empty() || close(name, text)) RemoveOrEmpty(fd.Get(), entry.path());
  }
}

void LetWritesOverTheSizeLimitFail() { std::signal(SIGXFSZ, SIG_IGN); }

fs::path UserStateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state && *state == '/') return state;
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/") / ".local" / "state";
}
