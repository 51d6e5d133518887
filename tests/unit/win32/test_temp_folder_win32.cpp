// The private folder on Windows: in the user's temporary folder, named for
// this process, and what a later start tidies.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/uTempFolder.h"
#include "tests/support/uTestFolder.h"

namespace fs = std::filesystem;

namespace {

// A process started and left to run, or ended at once.
class TSomeProcess {
public:
  explicit TSomeProcess(bool endAtOnce) {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const fs::path tool = fs::path(self).parent_path() / "zot-test-tool.exe";
    SetEnvironmentVariableW(L"ZOT_TEST_TOOL", endAtOnce ? L"exit3" : L"sleep");
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring commandLine = L"\"" + tool.wstring() + L"\"";
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(tool.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
      throw std::runtime_error("cannot start zot-test-tool");
    CloseHandle(process.hThread);
    FProcess = process.hProcess;
    Pid = process.dwProcessId;
    if (endAtOnce) {
      WaitForSingleObject(FProcess, INFINITE);
      CloseHandle(FProcess);
      FProcess = nullptr;
    }
  }
  ~TSomeProcess() {
    if (!FProcess) return;
    TerminateProcess(FProcess, 1);
    CloseHandle(FProcess);
  }
  DWORD Pid = 0;

private:
  HANDLE FProcess = nullptr;
};

TEST(TempFolderWin32, FoldersOfEndedProcessesAreRemovedAndTheNewOneIsNamedForUs) {
  const fs::path base = TestFolder("zot-temp-base");
  fs::remove_all(base);
  fs::create_directories(base);
  // GetTempPath reads TMP first.
  SetEnvironmentVariableW(L"TMP", base.c_str());
  ASSERT_EQ(TempBaseCandidates(), std::vector<fs::path>{base / ""});

  const TSomeProcess ended(true), running(false);
  const fs::path leftOver = base / ("zot-update-" + std::to_string(ended.Pid) + "-AbCdEf");
  const fs::path alive = base / ("zot-update-" + std::to_string(running.Pid) + "-AbCdEf");
  const fs::path other = base / "zot-update-notes";
  fs::create_directories(leftOver);
  std::ofstream(leftOver / "zot_data.zip") << "x";
  fs::create_directories(alive);
  fs::create_directories(other);
  fs::path made;
  {
    const TPrivateTempDir folder;
    made = folder.Path();
    EXPECT_EQ(made.parent_path(), base);
    EXPECT_EQ(made.filename().string().rfind("zot-update-" + std::to_string(GetCurrentProcessId()) + "-", 0), 0u)
        << made;
    EXPECT_TRUE(fs::is_directory(made));
    EXPECT_FALSE(fs::exists(leftOver));
    EXPECT_TRUE(fs::exists(alive)) << "a running process's folder is not ours to remove";
    EXPECT_TRUE(fs::exists(other)) << "a folder not named for a process is not ours";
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
