// The names typed for runs, kept in a folder that others may write in too:
// a link planted there is never written through, and two windows at once
// lose neither's names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/uTypedPorts.h"
#include "platform/uSmallFile.h"
#include "tests/support/uTestFolder.h"

namespace fs = std::filesystem;

namespace {

class TypedPorts : public ::testing::Test {
protected:
  void SetUp() override {
    fs::remove_all(FDir);
    fs::create_directories(FDir / "state");
  }
  void TearDown() override { fs::remove_all(FDir); }

  std::vector<std::string> Lines(const fs::path& file) const {
    std::vector<std::string> lines;
    std::istringstream in(ReadSmallFile(file));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  const fs::path FDir = TestFolder("typed-ports");
  const fs::path FFile = FDir / "state" / "typed-ports";
};

TEST_F(TypedPorts, TwoWindowsOnOneFileEachKeepTheirNames) {
  TTypedPorts first(FFile), second(FFile);
  first.Remember("rfc2217://10.0.0.7:4001");
  second.Remember("rfc2217://cabinet-3:4002");
  EXPECT_EQ(Lines(FFile), (std::vector<std::string>{"rfc2217://cabinet-3:4002", "rfc2217://10.0.0.7:4001"}));
  first.Remember("/dev/ttyS3");
  EXPECT_EQ(Lines(FFile),
            (std::vector<std::string>{"/dev/ttyS3", "rfc2217://cabinet-3:4002", "rfc2217://10.0.0.7:4001"}));
  EXPECT_EQ(first.Names(), Lines(FFile));
  EXPECT_EQ(TTypedPorts(FFile).Names(), Lines(FFile));
}

TEST_F(TypedPorts, NoMoreThanTheKeptNumberWhateverTheOtherWindowKept) {
  TTypedPorts first(FFile), second(FFile);
  for (std::size_t i = 0; i < TTypedPorts::cKept; ++i) first.Remember("first-" + std::to_string(i));
  second.Remember("second");
  const auto lines = Lines(FFile);
  ASSERT_EQ(lines.size(), TTypedPorts::cKept);
  EXPECT_EQ(lines.front(), "second");
  EXPECT_EQ(lines.back(), "first-1");
}

// A link at the old fixed name beside the file, at names like it, or at the
// file itself, pointing at a file the window must never write (the user's
// settings, say): the link's target stays as it was and the list is written.
TEST_F(TypedPorts, ALinkPlantedBesideTheFileIsNeverWrittenThrough) {
  const std::string settings = "[General]\nrecords=true\n";
  const fs::path target = FDir / "Zot.conf";
  const char* const cPlanted[] = {"typed-ports.new", "typed-ports.tmp", "typed-ports~", ".typed-ports.new",
                                  "typed-ports"};
  for (const char* planted : cPlanted) {
    SCOPED_TRACE(planted);
    fs::remove(FFile);
    std::ofstream(target, std::ios::binary) << settings;
    std::error_code error;
    fs::create_symlink(target, FDir / "state" / planted, error);
    if (error) GTEST_SKIP() << "this system makes no links here: " << error.message();
    TTypedPorts(FFile).Remember("rfc2217://10.0.0.7:4001");
    EXPECT_EQ(ReadSmallFile(target), settings);
    EXPECT_FALSE(fs::is_symlink(FFile));
    EXPECT_EQ(Lines(FFile), std::vector<std::string>{"rfc2217://10.0.0.7:4001"});
    if (fs::is_symlink(FDir / "state" / planted)) fs::remove(FDir / "state" / planted);
  }
  // Nothing of the writing is left beside the list.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(FDir / "state")) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"typed-ports"});
}

}  // namespace
