// Where the DFU tool's private folder may go, and what a later start tidies.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <list>
#include <vector>

#include "platform/posix/uFd.h"
#include "platform/uTempFolder.h"
#include "tests/support/uLeftOverFolder.h"
#include "tests/support/uTestFolder.h"

namespace fs = std::filesystem;

namespace {

class TempFolder : public ::testing::Test {
protected:
  void SetUp() override {
    FRoot = TestFolder("zot-temp-bases");
    fs::remove_all(FRoot);
    fs::create_directories(FRoot);
    chmod(FRoot.c_str(), 0700);
  }
  void TearDown() override {
    for (const auto& point : FMounted) umount(point.c_str());
    fs::remove_all(FRoot);
    unsetenv("TMPDIR");
  }
  fs::path Folder(const std::string& name, mode_t mode) {
    const fs::path path = FRoot / name;
    fs::create_directories(path);
    chmod(path.c_str(), mode);
    return path;
  }
  fs::path FRoot;
  std::vector<fs::path> FMounted;
};

TEST_F(TempFolder, OnlyAFolderThatNoOtherUserCanChangeHoldsTheTool) {
  struct TCase {
    fs::path Folder;
    std::string Problem;  // a part of the text; empty: accepted
  };
  std::vector<TCase> cases = {
      {Folder("own", 0700), ""},
      {Folder("shared-sticky", 01777), ""},
      {Folder("shared", 0777), "can be changed by other users"},
      {Folder("group-writable", 0770), "can be changed by other users"},
      {Folder("shared-above", 0777) / "own", "shared-above can be changed by other users"},
      {FRoot / "missing", "No such file or directory"},
      {"relative/tmp", "is not an absolute path"},
  };
  fs::create_directories(FRoot / "shared-above" / "own");
  std::ofstream(FRoot / "file") << "x";
  cases.push_back({FRoot / "file", "is not a folder"});
  // A link in a safe place to a folder inside a shared one.
  fs::create_directory_symlink(FRoot / "shared-above" / "own", FRoot / "link");
  cases.push_back({FRoot / "link", "shared-above can be changed by other users"});
  if (geteuid() == 0) {
    const fs::path other = Folder("other-user", 0700);
    ASSERT_EQ(chown(other.c_str(), 65534, 65534), 0);
    cases.push_back({other, "belongs to another user"});
  }
  const fs::path noexec = Folder("noexec", 0700);
  if (mount("tmpfs", noexec.c_str(), "tmpfs", MS_NOEXEC, "size=64k") == 0) {
    FMounted.push_back(noexec);
    cases.push_back({noexec, "does not let programs run"});
  }
  for (const auto& c : cases) {
    const std::string problem = TempBaseProblem(c.Folder);
    if (c.Problem.empty()) EXPECT_EQ(problem, "") << c.Folder;
    else EXPECT_NE(problem.find(c.Problem), std::string::npos) << c.Folder << ": " << problem;
  }
}

TEST_F(TempFolder, AnUnsafeTmpdirIsPassedOver) {
  const fs::path shared = Folder("shared", 0777);
  setenv("TMPDIR", shared.c_str(), 1);
  const TPrivateTempDir folder;
  EXPECT_NE(folder.Path().parent_path(), shared);
  EXPECT_TRUE(fs::is_directory(folder.Path()));
}

// Only what this program made and no live process holds goes: a user's
// folder of a look-alike name stays, as does a new one without our mark, a
// link, and the folder of a process that lives.
TEST_F(TempFolder, OnlyFoldersOfDeadUpdatersAreRemoved) {
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const std::string deadPid = std::to_string(dead);
  const fs::path base = Folder("base", 0700);
  const fs::path leftOver = LeftOver(base, "zot-update-" + deadPid + "-AbCdEf");
  const fs::path elsewhere = LeftOver(FRoot, "zot-update-" + deadPid + "-Target");
  fs::create_directory_symlink(elsewhere, base / ("zot-update-" + deadPid + "-SyMlNk"));
  const std::vector<fs::path> kept = {
      LeftOver(base, "zot-update-2025-12-release-notes"),
      LeftOver(base, "zot-update-" + deadPid + "-AbCdEfG"),
      LeftOver(base, "zot-update-x" + deadPid + "-AbCdEf"),
      Folder("base/zot-update-" + deadPid + "-NoMark", 0700),
      elsewhere / "zot_data.zip",
  };
  setenv("TMPDIR", base.c_str(), 1);
  fs::path made;
  {
    const TPrivateTempDir folder;
    made = folder.Path();
    EXPECT_EQ(made.filename().string().rfind("zot-update-" + std::to_string(getpid()) + "-", 0), 0u) << made;
    EXPECT_FALSE(fs::exists(leftOver));
    for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path << " is not ours to remove";
    EXPECT_TRUE(fs::is_symlink(base / ("zot-update-" + deadPid + "-SyMlNk")));
    // A second updater's tidy-up leaves a folder that is in use alone.
    RemoveLeftOverPrivateFolders();
    EXPECT_TRUE(fs::exists(made / ".zot-update-owner"));
  }
  EXPECT_FALSE(fs::exists(made));
}

// A start killed after making its folder and before marking it leaves it
// without the mark, empty or with the mark it had not yet named. Such a
// folder goes once it is old enough that its start cannot still be making
// it; anything else in a folder without the mark is not ours.
TEST_F(TempFolder, AFolderLeftBeforeItsMarkGoesOnceOldAndEmpty) {
  struct TCase {
    std::string Random;  // the name's random part, saying what the case is
    std::vector<std::string> Files;
    bool Old;
    bool MarkHeld;  // the unnamed mark locked, as its live start holds it
    bool Removed;
  };
  const std::vector<TCase> cases = {
      {"EmpOld", {}, true, false, true},
      {"EmpNew", {}, false, false, false},
      {"UnmOld", {".zot-update-owner.new"}, true, false, true},
      {"UnmNew", {".zot-update-owner.new"}, false, false, false},
      {"UnmHld", {".zot-update-owner.new"}, true, true, false},
      {"UsrOld", {"notes.txt"}, true, false, false},
      {"UnmUsr", {".zot-update-owner.new", "notes.txt"}, true, false, false},
  };
  const fs::path base = Folder("base", 0700);
  std::list<TFd> held;
  for (const auto& c : cases) {
    const fs::path folder = Folder("base/zot-update-1-" + c.Random, 0700);
    for (const auto& file : c.Files) std::ofstream(folder / file) << "";
    if (c.MarkHeld) {
      held.emplace_back(open((folder / c.Files.front()).c_str(), O_RDONLY | O_CLOEXEC));
      ASSERT_EQ(flock(held.back().Get(), LOCK_EX), 0);
    }
    if (c.Old) {
      const time_t eleven = time(nullptr) - 11 * 60;
      const timespec times[2] = {{eleven, 0}, {eleven, 0}};
      ASSERT_EQ(utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }
  }
  setenv("TMPDIR", base.c_str(), 1);
  RemoveLeftOverPrivateFolders();
  for (const auto& c : cases) EXPECT_EQ(fs::exists(base / ("zot-update-1-" + c.Random)), !c.Removed) << c.Random;
}

// The tidy-up removes a link itself, never what it leads to, at any depth.
TEST_F(TempFolder, ALinkInALeftOverGoesItselfNotWhatItLeadsTo) {
  const fs::path outside = Folder("outside", 0700);
  std::ofstream(outside / "keep") << "x";
  fs::create_directories(outside / "folder");
  std::ofstream(outside / "folder" / "keep") << "x";
  const fs::path base = Folder("base", 0700);
  const fs::path leftOver = LeftOver(base, "zot-update-1-LiNkEd");
  fs::create_directories(leftOver / "sub");
  struct TCase {
    fs::path Link;
    fs::path Target;
  };
  const std::vector<TCase> cases = {
      {leftOver / "to-file", outside / "keep"},
      {leftOver / "to-folder", outside / "folder"},
      {leftOver / "sub" / "to-folder", outside / "folder"},
      {leftOver / "to-outside", outside},
  };
  for (const auto& c : cases) fs::create_symlink(c.Target, c.Link);
  setenv("TMPDIR", base.c_str(), 1);
  RemoveLeftOverPrivateFolders();
  EXPECT_FALSE(fs::exists(fs::symlink_status(leftOver)));
  for (const auto& c : cases) EXPECT_TRUE(fs::exists(c.Target)) << c.Target << " went with " << c.Link;
  EXPECT_TRUE(fs::exists(outside / "folder" / "keep"));
}

// A file system mounted in a left-over folder, or on it, is never entered:
// a bind mount of the same file system has the same device, so the mount
// itself is what tells. What stays is said, the folder keeps its mark, and
// once the mount has gone a later start removes it.
TEST_F(TempFolder, AMountInALeftOverIsNotEntered) {
  const fs::path base = Folder("base", 0700);
  struct TCase {
    fs::path Folder;      // the left-over folder
    fs::path MountPoint;  // inside it, or the folder itself
  };
  const fs::path inside = LeftOver(base, "zot-update-1-InSiDe");
  fs::create_directories(inside / "mounted");
  const std::vector<TCase> cases = {
      {inside, inside / "mounted"},
      {base / "zot-update-1-AtItSf", base / "zot-update-1-AtItSf"},
  };
  fs::create_directories(cases[1].Folder);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const fs::path source = LeftOver(FRoot, "mounted-" + std::to_string(i));
    if (mount(source.c_str(), cases[i].MountPoint.c_str(), nullptr, MS_BIND, nullptr) != 0)
      GTEST_SKIP() << "mount --bind refused here: " << std::strerror(errno);
    FMounted.push_back(cases[i].MountPoint);
  }
  setenv("TMPDIR", base.c_str(), 1);
  const std::vector<std::string> left = RemoveLeftOverPrivateFolders();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const fs::path source = FRoot / ("mounted-" + std::to_string(i));
    EXPECT_TRUE(fs::exists(source / "zot_data.zip")) << "entered " << cases[i].MountPoint;
    EXPECT_TRUE(fs::exists(source / ".zot-update-owner")) << "entered " << cases[i].MountPoint;
    const bool said = std::any_of(left.begin(), left.end(), [&](const std::string& line) {
      return line.find(cases[i].MountPoint.string() + ":") != std::string::npos;
    });
    EXPECT_TRUE(said) << cases[i].MountPoint << " left unsaid";
  }
  EXPECT_TRUE(fs::exists(inside / ".zot-update-owner"));
  EXPECT_FALSE(fs::exists(inside / "zot_data.zip"));
  for (const auto& point : FMounted) ASSERT_EQ(umount(point.c_str()), 0);
  FMounted.clear();
  RemoveLeftOverPrivateFolders();
  EXPECT_FALSE(fs::exists(inside));
}

// An updater in another PID namespace (a container sharing the temporary
// folder) has a process id that means nothing here: its folder is kept
// while it lives and removed once it has gone.
TEST_F(TempFolder, ALiveUpdaterInAnotherPidNamespaceKeepsItsFolder) {
  const fs::path base = Folder("base", 0700);
  setenv("TMPDIR", base.c_str(), 1);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t outer = fork();
  if (outer == 0) {
    close(report[0]);
    if (unshare(CLONE_NEWPID) != 0) _exit(77);
    // The next child is the namespace's init, which goes when this process
    // goes, and everything inside with it.
    if (const pid_t init = fork(); init != 0) {
      waitpid(init, nullptr, 0);
      _exit(0);
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A process id this high inside is most likely free outside.
    for (pid_t child; (child = fork()) > 0;) {
      if (child >= 1000) {
        while (wait(nullptr) > 0) {
        }
        _exit(0);
      }
      waitpid(child, nullptr, 0);
    }
    if (getpid() < 1000) _exit(0);  // one of the short-lived ones
    const TPrivateTempDir folder;
    const std::string path = folder.Path().string() + "\n";
    if (write(report[1], path.data(), path.size()) < 0) _exit(1);
    pause();
    _exit(0);
  }
  close(report[1]);
  char buffer[4096] = {};
  const ssize_t n = read(report[0], buffer, sizeof buffer - 1);
  close(report[0]);
  if (n <= 0) {
    int status = 0;
    waitpid(outer, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77) GTEST_SKIP() << "no PID namespaces here";
    FAIL() << "the updater in the other namespace made no folder";
  }
  const fs::path theirs = std::string(buffer, static_cast<std::size_t>(n) - 1);
  RemoveLeftOverPrivateFolders();
  EXPECT_TRUE(fs::exists(theirs)) << "a live updater's folder was removed";
  kill(outer, SIGKILL);  // and with it the namespace and everything inside
  waitpid(outer, nullptr, 0);
  for (int i = 0; i < 100 && fs::exists(theirs / ".zot-update-owner"); ++i) {
    RemoveLeftOverPrivateFolders();
    if (fs::exists(theirs)) usleep(20000);
  }
  EXPECT_FALSE(fs::exists(theirs)) << "a dead updater's folder was left";
}

}  // namespace
