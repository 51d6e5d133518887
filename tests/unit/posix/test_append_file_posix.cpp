// Records stay whole: appended by processes at once, cut by a limit or a
// crash, or aimed at something that is no file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "frontend/uRunRecord.h"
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

// A record that does not fit (a full disk, a file size limit) leaves the
// file as it was; a line that a crash cut short does not swallow the next.
TEST(AppendWhole, ALineFitsWholeOrNotAtAllAndAfterACutLineStandsAlone) {
  const auto dir = TestFolder("append-limit");
  std::filesystem::remove_all(dir);
  const auto file = dir / "runs.jsonl";
  const pid_t writer = fork();
  if (writer == 0) {
    LetWritesOverTheSizeLimitFail();
    const rlimit limit{1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    AppendWhole(file, std::string(600, 'a') + "\n");
    try {
      AppendWhole(file, std::string(600, 'b') + "\n");
      _exit(1);
    } catch (const std::runtime_error& e) {
      _exit(std::string(e.what()).find("File too large") != std::string::npos ? 0 : 2);
    }
  }
  int status = 0;
  waitpid(writer, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "the writer was killed";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the record that did not fit went in, 2: another error";
  EXPECT_EQ(std::filesystem::file_size(file), 601u) << "a part of the second record was left";

  std::ofstream(file, std::ios::app) << "{\"cut short";
  AppendWhole(file, "{\"whole\": 1}\n");
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "{\"cut short");
  EXPECT_EQ(lines[2], "{\"whole\": 1}");
  std::filesystem::remove_all(dir);
}

// Nothing but a regular file takes a record: a FIFO would hang the run, a
// device would get runs/ made beside it.
TEST(AppendWhole, AFifoOrADeviceIsRefusedAtOnce) {
  const auto dir = TestFolder("append-fifo");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto fifo = dir / "runs.jsonl";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const auto start = std::chrono::steady_clock::now();
  for (const std::filesystem::path& file : {fifo, std::filesystem::path("/dev/null")}) {
    TRunRecorder recorder(file, "zot-update-cli");
    recorder.Start("ttyUSB0");
    recorder.Report("a line");
    EXPECT_NE(recorder.Finish(TRunOutcome::Written, 0, "", "", std::nullopt, *BuiltInCatalogue(), 1).find("not a regular file"),
              std::string::npos)
        << file;
    EXPECT_FALSE(std::filesystem::exists(file.parent_path() / "runs")) << file;
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_THROW(AppendWhole(fifo, "x\n"), std::runtime_error);
  std::filesystem::remove_all(dir);
}

// A record named without a folder (--record runs.jsonl) is in the current
// folder, its report in runs/ beside it; a file replaced whole likewise.
TEST(AppendWhole, ABareNameIsInTheCurrentFolder) {
  const auto dir = TestFolder("append-bare");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto before = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  TRunRecorder recorder("runs.jsonl", "zot-update-cli");
  recorder.Start("ttyUSB0");
  const std::string failed = recorder.Finish(TRunOutcome::Written, 0, "", "", std::nullopt, *BuiltInCatalogue(), 1);
  std::string replaced;
  try {
    ReplaceWhole("ports", "ttyUSB0\n");
  } catch (const std::runtime_error& e) {
    replaced = e.what();
  }
  std::filesystem::current_path(before);
  EXPECT_EQ(failed, "");
  EXPECT_EQ(replaced, "");
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "runs.jsonl"));
  EXPECT_EQ(recorder.ReportFile().parent_path(), dir / "runs");
  EXPECT_TRUE(std::filesystem::is_regular_file(recorder.ReportFile()));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir / "ports"));
  std::filesystem::remove_all(dir);
}

}  // namespace
