#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/uLeaveNow.h"
#include "platform/uTempFolder.h"

namespace fs = std::filesystem;

namespace {

constexpr char cPrefix[] = "zot-update-";

// Owned by us or root, and writable by no one else unless the sticky bit
// keeps others from renaming what is ours.
std::string OwnershipProblem(const fs::path& folder, const struct stat& st) {
  if (st.st_uid != 0 && st.st_uid != geteuid()) return folder.string() + " belongs to another user";
  const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (othersWrite && (st.st_mode & S_ISVTX) == 0) return folder.string() + " can be changed by other users";
  return {};
}

// "zot-update-<pid>-..." of a process that no longer runs.
bool IsLeftByADeadProcess(const std::string& name) {
  if (name.rfind(cPrefix, 0) != 0) return false;
  char* end = nullptr;
  const long pid = std::strtol(name.c_str() + sizeof cPrefix - 1, &end, 10);
  if (pid <= 0 || *end != '-' || pid == getpid()) return false;
  return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Our folders whose owner died (killed, or a window closed mid-run).
void RemoveLeftOvers(const fs::path& base) {
  std::error_code error;
  fs::directory_iterator entries(base, error);
  if (error) return;  // not even a descriptor to read it with: the next start tries again
  for (const auto& entry : entries) {
    struct stat st{};
    const fs::path path = entry.path();
    if (!IsLeftByADeadProcess(path.filename().string())) continue;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) continue;
    fs::remove_all(path, error);
  }
}

}  // namespace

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

TPrivateTempDir::TPrivateTempDir() {
  std::string problems;
  for (const auto& base : TempBaseCandidates()) {
    const std::string problem = TempBaseProblem(base);
    if (!problem.empty()) {
      problems += (problems.empty() ? "" : "; ") + problem;
      continue;
    }
    RemoveLeftOvers(base);
    std::string pattern = (base / (cPrefix + std::to_string(getpid()) + "-XXXXXX")).string();
    // mkdtemp makes the folder with mode 0700 under a random name.
    if (!mkdtemp(pattern.data()))
      throw std::runtime_error("cannot create a folder in " + base.string() + ": " + std::strerror(errno));
    FPath = pattern;
    NotePrivateFolder(FPath.c_str());
    return;
  }
  throw std::runtime_error("no folder to run the DFU tool from: " + problems);
}

TPrivateTempDir::~TPrivateTempDir() {
  NotePrivateFolder(nullptr);
  std::error_code ignored;
  fs::remove_all(FPath, ignored);
}

void RemoveLeftOverPrivateFolders() {
  for (const auto& base : TempBaseCandidates())
    if (TempBaseProblem(base).empty()) RemoveLeftOvers(base);
}
