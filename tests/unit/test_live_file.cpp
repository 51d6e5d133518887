// A file that says its work goes on: taken by another program only once
// that work was left unfinished.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/uAppendFile.h"
#include "tests/support/uTestFolder.h"

namespace fs = std::filesystem;

namespace {

class LiveFile : public ::testing::Test {
protected:
  void SetUp() override {
    fs::remove_all(Dir);
    fs::create_directories(Dir);
  }
  void TearDown() override { fs::remove_all(Dir); }

  // What the left files said, each as "name: text".
  std::vector<std::string> Closed() {
    std::vector<std::string> texts;
    CloseLeftLiveFiles(Dir, ".live",
                       [&](const std::string& name, const std::string& text) {
                         texts.push_back(name + ": " + text);
                         return true;
                       });
    return texts;
  }

  std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  const fs::path Dir = TestFolder("live-file");
};

TEST_F(LiveFile, WhileItsWorkGoesOnNoOneTakesItAndWhenDoneItGoes) {
  auto live = MakeLiveFile(Dir / "run.live", "begun\n");
  ASSERT_TRUE(live);
  live->Append("writing\n");
  EXPECT_FALSE(MakeLiveFile(Dir / "run.live", "another\n")) << "a second file of one name";
  EXPECT_TRUE(Closed().empty()) << "taken from work that goes on";
  EXPECT_EQ(Read(Dir / "run.live"), "begun\nwriting\n");
  live->Remove();
  live.reset();
  EXPECT_TRUE(fs::is_empty(Dir)) << "left behind, or a file under a name of its own";
  EXPECT_TRUE(Closed().empty());
}

// Let go without Remove(), as a killed process lets go of it, or written
// plainly: left, handed over once, and removed then; a hand-over that
// failed leaves it for the next.
TEST_F(LiveFile, ALeftFileIsHandedOverOnceAndStaysWhenItCouldNotBe) {
  MakeLiveFile(Dir / "killed.live", "begun\nwriting\n").reset();
  std::ofstream(Dir / "plain.live", std::ios::binary) << "begun\n";
  std::ofstream(Dir / "other.log", std::ios::binary) << "not ours\n";
  EXPECT_THROW(CloseLeftLiveFiles(Dir, ".live",
                                  [](const std::string&, const std::string&) -> bool { throw std::runtime_error("disk full"); }),
               std::runtime_error);
  EXPECT_EQ(Read(Dir / "killed.live"), "begun\nwriting\n");
  auto closed = Closed();
  std::sort(closed.begin(), closed.end());
  EXPECT_EQ(closed, (std::vector<std::string>{"killed.live: begun\nwriting\n", "plain.live: begun\n"}));
  EXPECT_FALSE(fs::exists(Dir / "killed.live"));
  EXPECT_TRUE(Closed().empty());
  EXPECT_TRUE(fs::exists(Dir / "other.log"));
}

}  // namespace
