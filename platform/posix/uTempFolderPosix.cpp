#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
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
// The mark's name until it is locked.
constexpr char cUnnamedMark[] = ".zot-update-owner.new";

// The device a file is on and the mount it is reached through: a bind mount
// of the same file system differs from it only in the mount.
struct TPlace {
  dev_t Device = 0;
  std::uint64_t Mount = 0;
  bool operator==(const TPlace&) const = default;
};

bool PlaceOf(int fd, TPlace& place) {
  struct statx sx{};
  if (statx(fd, "", AT_EMPTY_PATH, STATX_MNT_ID, &sx) == 0) {
    // Linux before 5.8 gives no mount id: the device alone tells there.
    place = {makedev(sx.stx_dev_major, sx.stx_dev_minor), (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0};
    return true;
  }
  struct stat st{};
  if (fstat(fd, &st) != 0) return false;
  place = {st.st_dev, 0};  // a kernel without statx: the device alone
  return true;
}

std::string MountedThere(const fs::path& path) {
  return path.string() + ": another file system is mounted there; left as it is";
}

// The names in the folder open as dir, through a descriptor of their own.
bool NamesIn(int dir, std::vector<std::string>& names) {
  const int own = openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* list = own < 0 ? nullptr : fdopendir(own);
  if (!list) {
    if (own >= 0) close(own);
    return false;
  }
  while (const dirent* entry = readdir(list))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
      names.emplace_back(entry->d_name);
  closedir(list);
  return true;
}

// Empties the folder open as dir (at path) but for keep, on place's mount
// only: a link goes itself, never what it leads to, and what is mounted
// inside is neither entered nor removed. True when only keep is left.
bool EmptyFolder(int dir, const fs::path& path, const TPlace& place, const char* keep,
                 std::vector<std::string>& left) {
  std::vector<std::string> names;
  if (!NamesIn(dir, names)) return false;
  bool empty = true;
  for (const auto& name : names) {
    if (keep && name == keep) continue;
    struct stat st{};
    if (fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) {
      empty = empty && errno == ENOENT;
      continue;
    }
    if (S_ISDIR(st.st_mode)) {
      const TFd sub(openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      TPlace subPlace;
      if (sub.Get() < 0 || !PlaceOf(sub.Get(), subPlace)) {
        empty = false;
        continue;
      }
      if (subPlace != place) {
        left.push_back(MountedThere(path / name));
        empty = false;
        continue;
      }
      if (!EmptyFolder(sub.Get(), path / name, place, nullptr, left)) {
        empty = false;
        continue;
      }
    }
    if (unlinkat(dir, name.c_str(), S_ISDIR(st.st_mode) ? AT_REMOVEDIR : 0) == 0 || errno == ENOENT) continue;
    if (errno == EBUSY) left.push_back(MountedThere(path / name));  // a file mounted over one of ours
    empty = false;
  }
  return empty;
}

// Removes the folder open as dir while its mark is held: all else first,
// then the mark, then the folder.
void RemoveMarkedFolder(const fs::path& folder, int dir, const TPlace& place,
                        const std::function<void()>& whileMarkHeld, std::vector<std::string>& left) {
  if (!EmptyFolder(dir, folder, place, cPrivateFolderMark, left)) return;
  if (whileMarkHeld) whileMarkHeld();
  if (unlinkat(dir, cPrivateFolderMark, 0) == 0 || errno == ENOENT) rmdir(folder.c_str());
}

// The mark named name in the folder open as dir, locked, if it is a file of
// the user's that no live process holds; -1 else.
int TakeMark(int dir, const char* name) {
  TFd mark(openat(dir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  struct stat st{};
  if (mark.Get() < 0 || fstat(mark.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) return -1;
  if (flock(mark.Get(), LOCK_EX | LOCK_NB) != 0) return -1;  // its updater lives
  return mark.Release();
}

// What a start killed before it named its mark leaves: the folder, empty or
// with the unnamed mark. Nothing else in it is ours, and a young one may be
// one that its start is still making.
void RemoveUnmarkedFolder(const fs::path& folder, int dir, const struct stat& st) {
  std::vector<std::string> names;
  if (!NamesIn(dir, names) || names.size() > 1 || (names.size() == 1 && names.front() != cUnnamedMark)) return;
  const auto age = std::chrono::seconds(std::time(nullptr) - st.st_mtime);
  if (age < cUnmarkedFolderAge) return;
  if (!names.empty()) {
    const TFd mark(TakeMark(dir, cUnnamedMark));
    if (mark.Get() < 0 || unlinkat(dir, cUnnamedMark, 0) != 0) return;
  }
  rmdir(folder.c_str());  // only while it is empty
}

}  // namespace

const std::size_t cPrivateFolderRandomLength = sizeof cRandomPart - 1;

// The mark's lock goes with its process, wherever that ran. The lock is held
// while the folder is removed, so no one else takes it meanwhile. Everything
// is reached through the folder's own descriptor, never through a name that
// a link or a mount could lead elsewhere.
std::vector<std::string> RemoveIfOwnerGone(const fs::path& folder, const std::function<void()>& whileMarkHeld) {
  std::vector<std::string> left;
  const TFd base(open(folder.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (base.Get() < 0) return left;
  const TFd dir(openat(base.Get(), folder.filename().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st{};
  TPlace basePlace, place;
  if (dir.Get() < 0 || fstat(dir.Get(), &st) != 0 || st.st_uid != geteuid() || !PlaceOf(base.Get(), basePlace) ||
      !PlaceOf(dir.Get(), place))
    return left;
  if (place != basePlace) {
    left.push_back(MountedThere(folder));
    return left;
  }
  struct stat markStat{};
  if (fstatat(dir.Get(), cPrivateFolderMark, &markStat, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) RemoveUnmarkedFolder(folder, dir.Get(), st);
    return left;
  }
  const TFd mark(TakeMark(dir.Get(), cPrivateFolderMark));
  if (mark.Get() >= 0) RemoveMarkedFolder(folder, dir.Get(), place, whileMarkHeld, left);
  return left;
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
  TFd Folder;  // the folder as made: nothing is done through its name until it is marked
  TFd Fd;
  // 0, or the error that kept the folder at path from being marked.
  int Make(const fs::path& path);
  // Undoes what Make did: only what it made goes, the folder only while empty.
  void Discard(const fs::path& path);
};

int TPrivateTempDir::TOwnerMark::Make(const fs::path& path) {
  struct stat made{}, named{};
  Folder.Reset(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (Folder.Get() < 0 || fstat(Folder.Get(), &made) != 0) return errno;
  if (made.st_uid != geteuid()) return EPERM;
  // The mark gets its name only once it is locked: a tidy-up never finds
  // it unlocked while we live.
  Fd.Reset(openat(Folder.Get(), cUnnamedMark, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (Fd.Get() < 0 || flock(Fd.Get(), LOCK_EX) != 0 ||
      renameat(Folder.Get(), cUnnamedMark, Folder.Get(), cPrivateFolderMark) != 0)
    return errno;
  // A tidy-up takes an unmarked folder once it is old: after a long stop
  // here the name may no longer be this folder's.
  if (lstat(path.c_str(), &named) != 0) return errno;
  return named.st_dev == made.st_dev && named.st_ino == made.st_ino ? 0 : EEXIST;
}

void TPrivateTempDir::TOwnerMark::Discard(const fs::path& path) {
  struct stat made{}, named{};
  if (Folder.Get() < 0 || fstat(Folder.Get(), &made) != 0) return;
  if (Fd.Get() >= 0) {
    unlinkat(Folder.Get(), cUnnamedMark, 0);
    unlinkat(Folder.Get(), cPrivateFolderMark, 0);
  }
  if (lstat(path.c_str(), &named) == 0 && named.st_dev == made.st_dev && named.st_ino == made.st_ino)
    rmdir(path.c_str());
}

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
    FMark = std::make_unique<TOwnerMark>();
    if (const int error = FMark->Make(FPath); error != 0) {
      FMark->Discard(FPath);
      NotePrivateFolder(nullptr);
      throw std::runtime_error("cannot mark the folder " + FPath.string() + " as ours: " + std::strerror(error));
    }
    return;
  }
  throw std::runtime_error("no folder to run the DFU tool from: " + problems);
}

// As a left-over's: what the tool left, then the mark, held till then.
TPrivateTempDir::~TPrivateTempDir() {
  NotePrivateFolder(nullptr);
  TPlace place;
  std::vector<std::string> ignored;
  if (PlaceOf(FMark->Folder.Get(), place)) RemoveMarkedFolder(FPath, FMark->Folder.Get(), place, {}, ignored);
}
