// The private folder on Windows: in the user's temporary folder, named for
// this process, and what a later start tidies.
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/uTempFolder.h"
#include "platform/win32/uWin32Handle.h"
#include "tests/support/uLeftOverFolder.h"
#include "tests/support/uTestFolder.h"

namespace fs = std::filesystem;

namespace {

// The user's temporary folder is one of the test's own.
class TempFolderWin32 : public ::testing::Test {
protected:
  void SetUp() override {
    FBase = TestFolder("zot-temp-base");
    fs::remove_all(FBase);
    fs::create_directories(FBase);
    // GetTempPath reads TMP first.
    SetEnvironmentVariableW(L"TMP", FBase.c_str());
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"TMP", nullptr);
    std::error_code ignored;
    fs::remove_all(FBase, ignored);
  }
  fs::path FBase;
};

// Sets a folder's last change back, as if it had stood that long.
void Age(const fs::path& folder, int minutes) {
  const THandle handle(CreateFileW(folder.c_str(), FILE_WRITE_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER then;
  then.LowPart = now.dwLowDateTime;
  then.HighPart = now.dwHighDateTime;
  then.QuadPart -= static_cast<ULONGLONG>(minutes) * 60 * 10'000'000;  // in 100 ns
  const FILETIME written{then.LowPart, then.HighPart};
  ASSERT_TRUE(SetFileTime(handle.Get(), nullptr, nullptr, &written)) << folder;
}

enum class TLinkKind { None, Junction, HostLink };

// A junction, as any user can make one: a folder turned into a reparse point
// (the mount point form: tag, sizes, then both names, each ending in a null).
bool MakeJunction(const fs::path& link, const fs::path& target) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  const std::wstring print = fs::absolute(target).wstring();
  const std::wstring substitute = L"\\??\\" + print;
  const WORD substituteBytes = static_cast<WORD>(substitute.size() * sizeof(wchar_t));
  const WORD printBytes = static_cast<WORD>(print.size() * sizeof(wchar_t));
  const WORD names = static_cast<WORD>(substituteBytes + printBytes + 2 * sizeof(wchar_t));
  const WORD dataLength = static_cast<WORD>(4 * sizeof(WORD) + names);
  std::vector<BYTE> buffer(8 + dataLength);
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  const WORD header[] = {dataLength, 0, 0, substituteBytes, static_cast<WORD>(substituteBytes + sizeof(wchar_t)),
                         printBytes};
  std::memcpy(buffer.data(), &tag, sizeof tag);
  std::memcpy(buffer.data() + 4, header, sizeof header);
  std::memcpy(buffer.data() + 16, substitute.c_str(), substituteBytes);
  std::memcpy(buffer.data() + 16 + substituteBytes + sizeof(wchar_t), print.c_str(), printBytes);
  THandle handle(CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  DWORD returned = 0;
  if (handle.Get() != INVALID_HANDLE_VALUE &&
      DeviceIoControl(handle.Get(), FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                      nullptr, 0, &returned, nullptr))
    return true;
  handle.Close();
  RemoveDirectoryW(link.c_str());
  return false;
}

// Under Wine, the host's name of a path (Wine's own export), empty elsewhere.
std::wstring HostName(const fs::path& path) {
  using TUnixName = char*(CDECL*)(LPCWSTR);
  const FARPROC found = GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name");
  const auto unixName = reinterpret_cast<TUnixName>(reinterpret_cast<void (*)()>(found));
  char* name = unixName ? unixName(path.c_str()) : nullptr;
  if (!name) return {};
  std::wstring wide(MultiByteToWideChar(CP_UTF8, 0, name, -1, nullptr, 0), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, name, -1, wide.data(), static_cast<int>(wide.size()));
  wide.pop_back();  // the null
  HeapFree(GetProcessHeap(), 0, name);
  return wide;
}

// Starts one of the host's programs, as Wine can. Wine gives no handle to
// wait on for it: the caller waits for what it does.
bool StartHost(std::wstring command) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

// Whether a host program's work is done within ten seconds.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 1000 && !done(); ++i) Sleep(10);
  return done();
}

// Wine 8.0 makes no junction and no symbolic link (it says it made the
// link and did not), but it runs its host's programs and shows the host's
// link to a folder as a reparse point: that stands in for a junction there.
TLinkKind MakeFolderLink(const fs::path& link, const fs::path& target) {
  if (MakeJunction(link, target)) return TLinkKind::Junction;
  const std::wstring from = HostName(target), folder = HostName(link.parent_path());
  if (from.empty() || folder.empty() ||
      !StartHost(L"Z:\\bin\\ln -s -T -- \"" + from + L"\" \"" + folder + L"/" + link.filename().wstring() + L"\"") ||
      !Eventually([&] { return GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES; }))
    return TLinkKind::None;
  const DWORD attributes = GetFileAttributesW(link.c_str());
  const DWORD shown = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & shown) == shown ? TLinkKind::HostLink
                                                                                : TLinkKind::None;
}

TEST_F(TempFolderWin32, OnlyFoldersOfEndedUpdatersAreRemoved) {
  ASSERT_EQ(TempBaseCandidates(), std::vector<fs::path>{FBase / ""});

  const fs::path leftOver = LeftOver(FBase, "zot-update-4242-0123456789abcdef");
  const std::vector<fs::path> kept = {
      LeftOver(FBase, "zot-update-2025-12-release-notes"),
      LeftOver(FBase, "zot-update-4242-0123456789abcdefa"),
      FBase / "zot-update-4242-fedcba9876543210",  // no mark, and new
  };
  fs::create_directories(kept.back());
  fs::path made;
  {
    const TPrivateTempDir folder;
    made = folder.Path();
    EXPECT_EQ(made.parent_path(), FBase);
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
}

// A start killed after making its folder and before marking it leaves it
// empty; it goes once it is old enough that its start cannot still be
// making it. Anything in a folder without the mark is not ours.
TEST_F(TempFolderWin32, AFolderLeftBeforeItsMarkGoesOnceOldAndEmpty) {
  struct TCase {
    std::string Random;  // the name's random part, saying what the case is
    bool WithFile;
    bool Old;
    bool Removed;
  };
  const std::vector<TCase> cases = {
      {"EmptyAndOld00000", false, true, true},
      {"EmptyAndNew00000", false, false, false},
      {"FileAndOld000000", true, true, false},
  };
  for (const auto& c : cases) {
    const fs::path folder = FBase / ("zot-update-4242-" + c.Random);
    fs::create_directories(folder);
    if (c.WithFile) std::ofstream(folder / "notes.txt") << "x";
    if (c.Old) Age(folder, 11);
  }
  RemoveLeftOverPrivateFolders();
  for (const auto& c : cases) EXPECT_EQ(fs::exists(FBase / ("zot-update-4242-" + c.Random)), !c.Removed) << c.Random;
}

// The tidy-up holds the mark, shared with no one, until everything else in
// the folder has gone, and removes it last. What cannot go yet keeps the
// mark, so that a later start tries again.
TEST_F(TempFolderWin32, TheMarkIsHeldUntilEverythingElseHasGone) {
  const fs::path leftOver = LeftOver(FBase, "zot-update-4242-0123456789abcdef");
  const fs::path mark = leftOver / ".zot-update-owner";
  fs::create_directories(leftOver / "package");
  std::ofstream(leftOver / "package" / "zot_ble_dfu.exe") << "x";
  // Open without delete sharing, a file cannot go.
  THandle inUse(CreateFileW((leftOver / "in-use.log").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, CREATE_NEW, 0, nullptr));
  ASSERT_NE(inUse.Get(), INVALID_HANDLE_VALUE);
  RemoveIfOwnerGone(leftOver);
  EXPECT_TRUE(fs::exists(mark)) << "the mark went before the rest";
  EXPECT_FALSE(fs::exists(leftOver / "package"));
  EXPECT_FALSE(fs::exists(leftOver / "zot_data.zip"));
  inUse.Close();

  bool looked = false;
  RemoveIfOwnerGone(leftOver, [&] {
    looked = true;
    std::vector<fs::path> there;
    for (const auto& entry : fs::directory_iterator(leftOver)) there.push_back(entry.path().filename());
    EXPECT_EQ(there, std::vector<fs::path>{".zot-update-owner"});
    const THandle other(CreateFileW(mark.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, 0, nullptr));
    const DWORD error = GetLastError();
    EXPECT_EQ(other.Get(), INVALID_HANDLE_VALUE) << "the mark was open to others while the folder went";
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  });
  EXPECT_TRUE(looked) << "the folder went without its mark held to the end";
  EXPECT_FALSE(fs::exists(leftOver));
}

// A link in a left-over folder goes itself, never what it leads to.
TEST_F(TempFolderWin32, ALinkInALeftOverGoesItselfNotWhatItLeadsTo) {
  const fs::path outside = FBase / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "keep") << "x";
  const fs::path leftOver = LeftOver(FBase, "zot-update-4242-00000000000000aa");
  const fs::path link = leftOver / "to-outside";
  const TLinkKind kind = MakeFolderLink(link, outside);
  if (kind == TLinkKind::None) GTEST_SKIP() << "neither a junction nor a host's link can be made here";
  const std::vector<std::string> left = RemoveLeftOverPrivateFolders();
  EXPECT_TRUE(fs::exists(outside / "keep")) << "the tidy-up followed the link";
  EXPECT_FALSE(fs::exists(leftOver / "zot_data.zip"));
  if (kind == TLinkKind::Junction) {
    EXPECT_FALSE(fs::exists(leftOver));
  } else {
    // Wine cannot remove its host's link: it stays, said, with the mark.
    const bool said = std::any_of(left.begin(), left.end(), [&](const std::string& line) {
      return line.find(link.string() + ":") != std::string::npos;
    });
    EXPECT_TRUE(said) << link << " left unsaid";
    EXPECT_TRUE(fs::exists(leftOver / ".zot-update-owner"));
    ASSERT_TRUE(StartHost(L"Z:\\bin\\rm -- \"" + HostName(leftOver) + L"/" + link.filename().wstring() + L"\""));
    EXPECT_TRUE(Eventually([&] { return GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES; }));
  }
}

TEST_F(TempFolderWin32, ATemporaryFolderThatIsNoFolderIsRefused) {
  const fs::path file = FBase / "file";
  std::ofstream(file) << "x";
  EXPECT_NE(TempBaseProblem(file).find("is not a folder"), std::string::npos);
  SetEnvironmentVariableW(L"TMP", file.c_str());
  EXPECT_THROW(TPrivateTempDir(), std::runtime_error);
}

}  // namespace
