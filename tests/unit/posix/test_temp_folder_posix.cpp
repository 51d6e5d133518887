// Where the DFU tool's private folder may go, and what a later start tidies.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/uTempFolder.h"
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
    if (FMounted) umount(FMounted->c_str());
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
  std::optional<fs::path> FMounted;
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
    FMounted = noexec;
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

TEST_F(TempFolder, FoldersOfDeadProcessesAreRemovedAndTheNewOneIsNamedForUs) {
  const pid_t dead = fork();
  if (dead == 0) _exit(0);
  waitpid(dead, nullptr, 0);
  const fs::path base = Folder("base", 0700);
  const fs::path leftOver = base / ("zot-update-" + std::to_string(dead) + "-AbCdEf");
  const fs::path alive = base / ("zot-update-" + std::to_string(getppid()) + "-AbCdEf");
  fs::create_directories(leftOver);
  std::ofstream(leftOver / "zot_data.zip") << "x";
  fs::create_directories(alive);
  setenv("TMPDIR", base.c_str(), 1);
  fs::path made;
  {
    const TPrivateTempDir folder;
    made = folder.Path();
    EXPECT_EQ(made.filename().string().rfind("zot-update-" + std::to_string(getpid()) + "-", 0), 0u) << made;
    EXPECT_FALSE(fs::exists(leftOver));
    EXPECT_TRUE(fs::exists(alive)) << "a running process's folder is not ours to remove";
  }
  EXPECT_FALSE(fs::exists(made));
}

}  // namespace
