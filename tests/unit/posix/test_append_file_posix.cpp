// Records appended by processes at once stay whole.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/uAppendFile.h"
#include "tests/support/uTestFolder.h"

namespace {

TEST(AppendWhole, TwoProcessesAtOnceNeverInterleaveWithinALine) {
  const auto dir = TestFolder("append");
  std::filesystem::remove_all(dir);
  const auto file = dir / "state" / "runs.jsonl";
  constexpr int cLines = 300;
  constexpr std::size_t cLength = 20000;  // far more than a pipe's atomic write
  pid_t writers[2];
  for (int w = 0; w < 2; ++w) {
    writers[w] = fork();
    if (writers[w] == 0) {
      const std::string line = std::string(cLength, w == 0 ? 'a' : 'b') + "\n";
      for (int i = 0; i < cLines; ++i) AppendWhole(file, line);
      _exit(0);
    }
  }
  for (pid_t writer : writers) {
    int status = 0;
    waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::ifstream in(file);
  int lines = 0;
  for (std::string line; std::getline(in, line); ++lines) {
    ASSERT_EQ(line.size(), cLength) << "line " << lines;
    ASSERT_EQ(line.find_first_not_of(line[0]), std::string::npos) << "line " << lines << " is mixed";
  }
  EXPECT_EQ(lines, 2 * cLines);
  EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  std::filesystem::remove_all(dir);
}

}  // namespace
