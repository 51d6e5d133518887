// The record that a run leaves: its fields from the run's events, and its
// report beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "frontend/uRunRecord.h"
#include "tests/support/uTestFolder.h"

namespace fs = std::filesystem;

namespace {

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class RunRecord : public ::testing::Test {
protected:
  void SetUp() override {
    FDir = TestFolder("run-record");
    fs::remove_all(FDir);
  }
  void TearDown() override { fs::remove_all(FDir); }
  fs::path FDir;
};

TEST_F(RunRecord, ARunOfWholeIdentityAndItsReport) {
  TRunRecorder recorder(FDir / "runs.jsonl", "zot-update-cli");
  recorder.Start("/dev/ttyUSB7");
  recorder.Report("12-00-00 -> Start at serial port \"/dev/ttyUSB7\"");
  // A repeat starts again from the logger; what the first attempt saw is overwritten.
  for (const TWorkerEvent& e : {TWorkerEvent{cEV_CLASS, 1}, TWorkerEvent{cEV_REPEAT, 0}, TWorkerEvent{cEV_CLASS, 26135},
                                TWorkerEvent{cEV_VERSION, 0x0205}, TWorkerEvent{cEV_UPDATE_CLASS, 26153},
                                TWorkerEvent{cEV_CLASS, 26153}, TWorkerEvent{cEV_VERSION, 0x0105},
                                TWorkerEvent{cEV_UPDATE, 0}, TWorkerEvent{cEV_CLASS, 26153},
                                TWorkerEvent{cEV_VERSION, 0x010A}})
    recorder.Event(e);
  recorder.Report("12-00-31 -> Update WLAN LM-153 V1.10 succesfully completed.");
  ASSERT_EQ(recorder.Finish("done", 0, "Update WLAN LM-153 V1.10 succesfully completed.", *BuiltInCatalogue(), 1), "");

  const std::string record = ReadAll(FDir / "runs.jsonl");
  ASSERT_EQ(std::count(record.begin(), record.end(), '\n'), 1) << record;
  const std::regex whole(
      R"(\{"start": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", "seconds": \d+\.\d, "program": "zot-update-cli", )"
      R"("version": "\d+\.\d+\.\d+", "port": "/dev/ttyUSB7", "adapter": null, )"
      R"("logger": \{"class": 26135, "version": 517\}, "module_before": \{"class": 26153, "version": 261\}, )"
      R"("module_after": \{"class": 26153, "version": 266\}, )"
      R"("firmware": \{"name": "WLAN LM-153", "version": "1.10", "bootloader": 4, "sha256": "[0-9a-f]{64}"\}, )"
      R"("result": "done", "error": 0, "text": "Update WLAN LM-153 V1.10 succesfully completed.", )"
      R"re("report": "(runs/\d{8}T\d{6}Z-dev_ttyUSB7\.log)"\}
)re");
  std::smatch match;
  ASSERT_TRUE(std::regex_match(record, match, whole)) << record;
  EXPECT_EQ(ReadAll(FDir / match[1].str()),
            "12-00-00 -> Start at serial port \"/dev/ttyUSB7\"\n"
            "12-00-31 -> Update WLAN LM-153 V1.10 succesfully completed.\n");
}

TEST_F(RunRecord, ARunThatEndsEarlyRecordsWhatItKnew) {
  TRunRecorder recorder(FDir / "runs.jsonl", "zot-update");
  recorder.Start("COM5");
  recorder.Event({cEV_CLASS, 26136});
  ASSERT_EQ(recorder.Finish("error", 40, "Aborted because no update is available for this logger!",
                            *BuiltInCatalogue(), -1),
            "");
  const std::string record = ReadAll(FDir / "runs.jsonl");
  for (const char* part : {R"("logger": {"class": 26136, "version": null})", R"("module_before": null)",
                           R"("firmware": null)", R"("result": "error", "error": 40)", "-COM5.log"})
    EXPECT_NE(record.find(part), std::string::npos) << part << " in " << record;
}

TEST_F(RunRecord, NoFileNoRecordAndAFolderInTheWaySaysWhy) {
  TRunRecorder none({}, "zot-update-cli");
  none.Start("x");
  EXPECT_EQ(none.Finish("done", 0, "", *BuiltInCatalogue(), 1), "");
  fs::create_directories(FDir / "runs.jsonl");  // a folder where the file should be
  TRunRecorder blocked(FDir / "runs.jsonl", "zot-update-cli");
  blocked.Start("x");
  EXPECT_NE(blocked.Finish("done", 0, "", *BuiltInCatalogue(), 1).find("runs.jsonl"), std::string::npos);
}

}  // namespace
