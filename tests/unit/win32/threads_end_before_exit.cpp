// The workers that the tests start are detached and may still be on their
// way out when the last test ends. Under Wine a process that exits while a
// thread of its own is still ending can hang in its exit until Wine kills it,
// which fails a test that passed. So this test program waits for the threads
// that appeared during the tests before it exits.
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <set>

namespace {

std::set<DWORD> ThreadsOfThisProcess() {
  std::set<DWORD> ids;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return ids;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ids.insert(entry.th32ThreadID);
  CloseHandle(snapshot);
  return ids;
}

class TThreadsEndBeforeExit : public ::testing::Environment {
public:
  void SetUp() override { FBefore = ThreadsOfThisProcess(); }
  void TearDown() override {
    constexpr DWORD cLongestWaitMs = 5000;  // a thread that stays is not waited for longer
    for (DWORD id : ThreadsOfThisProcess()) {
      if (FBefore.count(id) || id == GetCurrentThreadId()) continue;
      if (const HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, id)) {
        WaitForSingleObject(thread, cLongestWaitMs);
        CloseHandle(thread);
      }
    }
  }

private:
  std::set<DWORD> FBefore;
};

[[maybe_unused]] ::testing::Environment* const cRegistered =
    ::testing::AddGlobalTestEnvironment(new TThreadsEndBeforeExit);

}  // namespace
