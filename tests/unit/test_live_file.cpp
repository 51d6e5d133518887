// A file that says its process is at work: taken by another program only
// once its maker has ended without removing it.
#include <gtest/gtest.h>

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

  std::vector<std::string> Closed() {
    std::vector<std::string> texts;
    CloseLeftLiveFiles(Dir, ".live", [&](const std::string& text) { texts.push_back(text); });
    return texts;
  }

  const fs::path Dir = TestFolder("live-file");
};

TEST_F(LiveFile, WhileItsMakerLivesNoOneTakesItAndItGoesWithIt) {
  auto live = MakeLiveFile(Dir / "run.live", "begun\n");
  ASSERT_TRUE(live);
  live->Append("writing\n");
  EXPECT_FALSE(MakeLiveFile(Dir / "run.live", "another\n")) << "a second file of one name";
  EXPECT_TRUE(Closed().empty()) << "taken from a maker at work";
  std::ifstream in(Dir / "run.live", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "begun\nwriting\n");
  in.close();
  live.reset();
  EXPECT_FALSE(fs::exists(Dir / "run.live"));
  EXPECT_TRUE(fs::is_empty(Dir)) << "a file under a name of its own was left";
}

// A file whose maker has gone holds no lock, as a killed process leaves it.
TEST_F(LiveFile, ALeftFileIsHandedOverOnceAndStaysWhenItCouldNotBe) {
  std::ofstream(Dir / "killed.live", std::ios::binary) << "begun\nwriting\n";
  std::ofstream(Dir / "other.log") << "not ours\n";
  EXPECT_THROW(CloseLeftLiveFiles(Dir, ".live", [](const std::string&) { throw std::runtime_error("disk full"); }),
               std::runtime_error);
  EXPECT_TRUE(fs::exists(Dir / "killed.live"));
  EXPECT_EQ(Closed(), std::vector<std::string>{"begun\nwriting\n"});
  EXPECT_FALSE(fs::exists(Dir / "killed.live"));
  EXPECT_TRUE(Closed().empty());
  EXPECT_TRUE(fs::exists(Dir / "other.log"));
}

}  // namespace
