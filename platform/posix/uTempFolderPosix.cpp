#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/posix/uFd.h"
#include "platform/uLeaveNow.h"
#include "platform/uTempFolder.h"

namespace fs = std::filesystem;

namespace {

// Owned by us or root, and writable by no one else unless the sticky bit
// keeps others from renaming what is ours.
std::string OwnershipProblem(const fs::path& folder, const struct stat& st) {
  if (st.st_uid != 0 && st.st_uid != geteuid()) return folder.string() + " belongs to another user";
  const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (othersWrite && (st.st_mode & S_ISVTX) == 0) return folder.string() + " can be changed by other users";
  return {};
}

constexpr char cRandomPart[] = "XXXXXX";  // what mkdtemp fills in

}  // namespace

const std::size_t cPrivateFolderRandomLength = sizeof cRandomPart - 1;

// The mark's lock goes with its process, wherever that ran. The lock is held
// while the folder is removed, so no one else takes it meanwhile.
void RemoveIfOwnerGone(const fs::path& folder) {
  struct stat st{};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return;
  const TFd mark(open((folder / cPrivateFolderMark).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (mark.Get() < 0 || fstat(mark.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) return;
  if (flock(mark.Get(), LOCK_EX | LOCK_NB) != 0) return;  // its updater lives
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

std::vector<fs::path> TempBaseCandidates() {
  std::vector<fs::path> candidates;
  for (const char* name : {"TMPDIR", "XDG_RUNTIME_DIR"})
    if (const char* value = std::getenv(name); value && *value) candidates.emplace_back(value);
  candidates.emplace_back("/tmp");
  return candidates;
}

std::string TempBaseProblem(const fs::path& folder) {
  if (!folder.is_absolute()) return folder.string() + " is not an absolute path";
  struct stat st{};
  if (stat(folder.c_str(), &st) != 0) return folder.string() + ": " + std::strerror(errno);
  if (!S_ISDIR(st.st_mode)) return folder.string() + " is not a folder";
  if (access(folder.c_str(), W_OK | X_OK) != 0) return folder.string() + " is not writable";
  // The folders that hold it, as they are, not as a symbolic link names them.
  std::error_code error;
  const fs::path real = fs::canonical(folder, error);
  if (error) return folder.string() + ": " + error.message();
  for (fs::path at = real;; at = at.parent_path()) {
    if (stat(at.c_str(), &st) != 0) return at.string() + ": " + std::strerror(errno);
    if (auto problem = OwnershipProblem(at, st); !problem.empty()) return problem;
    if (at == at.parent_path()) break;
  }
  struct statvfs fs{};
  if (statvfs(folder.c_str(), &fs) != 0) return folder.string() + ": " + std::strerror(errno);
  if (fs.f_flag & ST_NOEXEC) return folder.string() + " is on a file system that does not let programs run";
  return {};
}

struct TPrivateTempDir::TOwnerMark {
  TFd Fd;
};

TPrivateTempDir::TPrivateTempDir() {
  std::string problems;
  for (const auto& base : TempBaseCandidates()) {
    const std::string problem = TempBaseProblem(base);
    if (!problem.empty()) {
      problems += (problems.empty() ? "" : "; ") + problem;
      continue;
    }
    RemoveLeftOvers(base);
    std::string pattern = (base / (cPrivateFolderPrefix + std::to_string(getpid()) + "-" + cRandomPart)).string();
    // mkdtemp makes the folder with mode 0700 under a random name.
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("cannot create a folder in " + base.string() + ": " + std::strerror(errno));
    FPath = pattern;
    NotePrivateFolder(FPath.c_str());
    // The mark gets its name only once it is locked: a tidy-up never finds
    // it unlocked while we live.
    const fs::path unnamed = FPath / (std::string(cPrivateFolderMark) + ".new");
    FMark = std::make_unique<TOwnerMark>();
    FMark->Fd.Reset(open(unnamed.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (FMark->Fd.Get() < 0 || flock(FMark->Fd.Get(), LOCK_EX) != 0 ||
        rename(unnamed.c_str(), (FPath / cPrivateFolderMark).c_str()) != 0) {
      const int error = errno;
      std::error_code ignored;
      fs::remove_all(FPath, ignored);
      NotePrivateFolder(nullptr);
      throw std::runtime_error("cannot mark the folder " + FPath.string() + " as ours: " + std::strerror(error));
    }
    return;
  }
  throw std::runtime_error("no folder to run the DFU tool from: " + problems);
}

TPrivateTempDir::~TPrivateTempDir() {
  NotePrivateFolder(nullptr);
  std::error_code ignored;
  fs::remove_all(FPath, ignored);
}
