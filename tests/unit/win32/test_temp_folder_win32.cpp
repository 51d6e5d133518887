// The private folder on Windows: in the user's temporary folder, named for
// this process, and what a later start tidies.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/uTempFolder.h"
#include "tests/support/uLeftOverFolder.h"
#include "tests/support/uTestFolder.h"

namespace fs = std::filesystem;

namespace {

TEST(TempFolderWin32, OnlyFoldersOfEndedUpdatersAreRemoved) {
  const fs::path base = TestFolder("zot-temp-base");
  fs::remove_all(base);
  fs::create_directories(base);
  // GetTempPath reads TMP first.
  SetEnvironmentVariableW(L"TMP", base.c_str());
  ASSERT_EQ(TempBaseCandidates(), std::vector<fs::path>{base / ""});

  const fs::path leftOver = LeftOver(base, "zot-update-4242-0123456789abcdef");
  const std::vector<fs::path> kept = {
      LeftOver(base, "zot-update-2025-12-release-notes"),
      LeftOver(base, "zot-update-4242-0123456789abcdefa"),
      base / "zot-update-4242-fedcba9876543210",  // no mark
  };
  fs::create_directories(kept.back());
  fs::path made;
  {
    const TPrivateTempDir folder;
    made = folder.Path();
    EXPECT_EQ(made.parent_path(), base);
    EXPECT_EQ(made.filename().string().rfind("zot-update-" + std::to_string(GetCurrentProcessId()) + "-", 0), 0u)
        << made;
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_FALSE(fs::exists(leftOver));
    for (const auto& path : kept) EXPECT_TRUE(fs::exists(path)) << path << " is not ours to remove";
    // A second updater's tidy-up leaves a folder that is in use alone.
    RemoveLeftOverPrivateFolders();
    EXPECT_TRUE(fs::exists(made / ".zot-update-owner"));
  }
  EXPECT_FALSE(fs::exists(made));
  SetEnvironmentVariableW(L"TMP", nullptr);
  fs::remove_all(base);
}

TEST(TempFolderWin32, ATemporaryFolderThatIsNoFolderIsRefused) {
  const fs::path file = TestFolder("zot-temp-file");
  std::ofstream(file) << "x";
  EXPECT_NE(TempBaseProblem(file).find("is not a folder"), std::string::npos);
  SetEnvironmentVariableW(L"TMP", file.c_str());
  EXPECT_THROW(TPrivateTempDir(), std::runtime_error);
  SetEnvironmentVariableW(L"TMP", nullptr);
  fs::remove(file);
}

}  // namespace
