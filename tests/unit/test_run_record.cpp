// The record that a run leaves: its fields from the run's events, and its
// report beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "common/uJson.h"
#include "frontend/uRunRecord.h"
#include "tests/support/uTestFolder.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps Windows from translating line ends, and the stream buffer iterators keep
// whitespace, so the text compares byte for byte. A file that does not open reads as an empty
// string.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A report's lines below the head that says whose it is.
std::string Body(const std::string& report) {
  // The head ends at the first blank line, and the 2 steps over both line feeds. A report without
  // one comes back with a note in front, so that a comparison fails and shows why.
  const auto end = report.find("\n\n");
  return end == std::string::npos ? "no head in: " + report : report.substr(end + 2);
}

// The folder is removed before each test, as runs.jsonl gains a line with every run and old
// records would upset the counts. The recorder has to create the folder again itself, since most
// tests here do not.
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
  // A repeat starts again from the logger; what the first attempt saw is
  // overwritten. The update identity's platform and print (unknown here)
  // come before the module's own.
  for (const TWorkerEvent& e : {TWorkerEvent{cEV_CLASS, 1}, TWorkerEvent{cEV_REPEAT, 0}, TWorkerEvent{cEV_CLASS, 26135},
                                TWorkerEvent{cEV_VERSION, 0x0205}, TWorkerEvent{cEV_UPDATE_CLASS, 26153},
                                TWorkerEvent{cEV_PLATFORM, 0xFFFF}, TWorkerEvent{cEV_PRINT, 0xFFFF},
                                TWorkerEvent{cEV_CLASS, 26153}, TWorkerEvent{cEV_VERSION, 0x0105},
                                TWorkerEvent{cEV_PRINT, 31}, TWorkerEvent{cEV_PLATFORM, 18},
                                TWorkerEvent{cEV_UPDATE, 0}, TWorkerEvent{cEV_CLASS, 26153},
                                TWorkerEvent{cEV_VERSION, 0x010A}})
    recorder.Event(e);
  recorder.Report("12-00-31 -> Update WLAN LM-153 V1.10 succesfully completed.");
  // Finish returns an empty text on success and otherwise the reason why nothing was recorded. The
  // last argument is the index of the firmware in the catalogue; with -1 the record's firmware is
  // null.
  ASSERT_EQ(recorder.Finish(TRunOutcome::Written, 0, "Update WLAN LM-153 V1.10 succesfully completed.", "",
                            TModuleState::Verified, *BuiltInCatalogue(), 1),
            "");

  const std::string record = ReadAll(FDir / "runs.jsonl");
  ASSERT_EQ(std::count(record.begin(), record.end(), '\n'), 1) << record;
  // Version words are recorded as plain numbers: 0x0205 is 517, 0x0105 is 261 and 0x010A is 266,
  // the last being V1.10 with 1 in the high byte and 10 in the low one. After cEV_UPDATE the
  // events count for module_after, and as no platform or print follows, both are null there. The
  // last piece has its own raw string delimiter because its pattern contains a parenthesis
  // followed by a quote, which would end a plain one.
  const std::regex whole(
      R"(\{"start": "\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", "seconds": \d+\.\d, "program": "zot-update-cli", )"
      R"("version": "\d+\.\d+\.\d+", "port": "/dev/ttyUSB7", "adapter": null, )"
      R"("logger": \{"class": 26135, "version": 517\}, )"
      R"("module_before": \{"class": 26153, "version": 261, "platform": 18, "print": 31\}, )"
      R"("module_after": \{"class": 26153, "version": 266, "platform": null, "print": null\}, )"
      R"("firmware": \{"name": "WLAN LM-153", "version": "1.10", "bootloader": 4, "sha256": "[0-9a-f]{64}"\}, )"
      R"("tags": \{\}, "outcome": "written", "result": "done", "error": 0, )"
      R"("text": "Update WLAN LM-153 V1.10 succesfully completed.", "cause": null, )"
      R"("module_state": "verified", )"
      R"re("report": ".*(runs/\d{8}T\d{6}Z-dev_ttyUSB7\.log)"\}
)re");
  std::smatch match;
  // Asserted, because the report's path is taken from the first group below. The group starts at
  // "runs/", so it can be joined to FDir. The port's leading slash is gone from the file name and
  // the inner one has become an underscore.
  ASSERT_TRUE(std::regex_match(record, match, whole)) << record;
  // Named in full, as the JSON result names it.
  const std::string named = "\"report\": " + JsonString((fs::absolute(FDir) / match[1].str()).string()) + "}";
  EXPECT_NE(record.find(named), std::string::npos) << record;
  // Three lines of head, a blank line, then the reported lines in their order. The events passed
  // to the recorder leave no lines of their own in the report.
  const std::regex head(R"(zot-update-cli \d+\.\d+\.\d+, commit \S+, built \S+\n)"
                        R"(Run of \d{4}-\d\d-\d\d \d\d:\d\d:\d\d UTC on /dev/ttyUSB7\n)"
                        R"(Firmware: WLAN LM-153 V1.10, SHA-256 [0-9a-f]{64}\n\n)"
                        R"(12-00-00 -> Start at serial port "/dev/ttyUSB7"\n)"
                        R"(12-00-31 -> Update WLAN LM-153 V1.10 succesfully completed.\n)");
  const std::string report = ReadAll(FDir / match[1].str());
  EXPECT_TRUE(std::regex_match(report, head)) << report;
}

TEST_F(RunRecord, ARunThatEndsEarlyRecordsWhatItKnew) {
  TRunRecorder recorder(FDir / "runs.jsonl", "zot-update");
  recorder.Start("COM5");
  // Only the class arrives before the run ends, so the logger is recorded with a null version,
  // while the module, of which nothing was heard, is null as a whole.
  recorder.Event({cEV_CLASS, 26136});
  ASSERT_EQ(recorder.Finish(TRunOutcome::Failed, 40, "Aborted because no update is available for this logger!",
                            "logger identification: class 26136 version word 517; class 26135 from version word 512 "
                            "expected",
                            TModuleState::Untouched, *BuiltInCatalogue(), -1),
            "");
  const std::string record = ReadAll(FDir / "runs.jsonl");
  for (const char* part : {R"("logger": {"class": 26136, "version": null})", R"("module_before": null)",
                           R"("firmware": null)", R"("result": "error", "error": 40)",
                           R"("cause": "logger identification: class 26136 version word 517)",
                           R"("module_state": "untouched")", "-COM5.log"})
    EXPECT_NE(record.find(part), std::string::npos) << part << " in " << record;
}

// A module that does not know its class has no identity to record, not the
// update identity's platform and print.
TEST_F(RunRecord, AModuleUnknownToItselfIsRecordedAsNone) {
  TRunRecorder recorder(FDir / "runs.jsonl", "zot-update");
  recorder.Start("COM5");
  // Platform and print arrive after cEV_UPDATE_CLASS and would look like the module's own.
  // cEV_RADIO_UNKNOWN, coming last, has to discard them, so that module_before is null and not an
  // object holding 18 and 31.
  for (const TWorkerEvent& e : {TWorkerEvent{cEV_CLASS, 26135}, TWorkerEvent{cEV_VERSION, 0x0205},
                                TWorkerEvent{cEV_UPDATE_CLASS, 26153}, TWorkerEvent{cEV_PLATFORM, 18},
                                TWorkerEvent{cEV_PRINT, 31}, TWorkerEvent{cEV_RADIO_UNKNOWN, 0}})
    recorder.Event(e);
  ASSERT_EQ(recorder.Finish(TRunOutcome::Read, 70, "Only read update info!", "", std::nullopt, *BuiltInCatalogue(), 1), "");
  const std::string record = ReadAll(FDir / "runs.jsonl");
  EXPECT_NE(record.find(R"("module_before": null, "module_after": null)"), std::string::npos) << record;
}

TEST_F(RunRecord, NoFileNoRecordAndAFolderInTheWaySaysWhy) {
  // Without a file name, recording is switched off: Finish writes nothing and reports no problem.
  TRunRecorder none({}, "zot-update-cli");
  none.Start("x");
  EXPECT_EQ(none.Finish(TRunOutcome::Written, 0, "", "", std::nullopt, *BuiltInCatalogue(), 1), "");
  fs::create_directories(FDir / "runs.jsonl");  // a folder where the file should be
  TRunRecorder blocked(FDir / "runs.jsonl", "zot-update-cli");
  blocked.Start("x");
  // The reason has to name the file, so that a person can see what is in the way.
  EXPECT_NE(blocked.Finish(TRunOutcome::Written, 0, "", "", std::nullopt, *BuiltInCatalogue(), 1).find("runs.jsonl"),
            std::string::npos);
}

TEST_F(RunRecord, TwoRunsOnOnePortWithinASecondKeepAReportEach) {
  std::vector<std::string> reports;
  for (const char* line : {"first run", "second run"}) {
    // Each pass makes a new recorder on the same file, so the second knows nothing of the first
    // except what lies on disk. The time in a report's name has whole seconds, so two quick runs
    // on one port would otherwise get the same name.
    TRunRecorder recorder(FDir / "runs.jsonl", "zot-update-cli");
    recorder.Start("ttyUSB0");
    recorder.Report(line);
    ASSERT_EQ(recorder.Finish(TRunOutcome::Failed, 10, "", "", std::nullopt, *BuiltInCatalogue(), -1), "");
  }
  std::ifstream in(FDir / "runs.jsonl");
  const std::regex report(R"re("report": "([^"]+)")re");
  for (std::string record; std::getline(in, record);) {
    std::smatch match;
    ASSERT_TRUE(std::regex_search(record, match, report)) << record;
    reports.push_back(match[1]);
  }
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[0], reports[1]);
  // The record names its report by an absolute path, and joining an absolute path to FDir yields
  // that path unchanged.
  EXPECT_EQ(Body(ReadAll(FDir / reports[0])), "first run\n");
  EXPECT_EQ(Body(ReadAll(FDir / reports[1])), "second run\n");
}

// A flood of lines keeps the first ones and the last ones, and says how
// many between were left out; what a device sent is shown, not obeyed.
TEST_F(RunRecord, AReportStaysBoundedAndShowsControlBytes) {
  TRunRecorder recorder(FDir / "runs.jsonl", "zot-update-cli");
  recorder.Start("ttyUSB0");
  // These are a terminal sequence that sets the window title and the one-character form of the
  // escape that starts control sequences. The literal is split before "2J" because the 2 would
  // otherwise be read into the hex escape.
  recorder.Report("power-on \x1B]0;owned\x07 \xC2\x9B" "2J");
  const std::string line(1000, 'x');
  // 4000 lines of more than 1000 bytes make over 4,000,000 bytes, well above the 3,145,728 allowed
  // below, so the recorder cannot pass by keeping everything.
  const int lines = 4000;
  for (int n = 0; n < lines; ++n) recorder.Report(line + std::to_string(n));
  ASSERT_EQ(recorder.Finish(TRunOutcome::Failed, 0, "", "", std::nullopt, *BuiltInCatalogue(), -1), "");
  std::ifstream in(FDir / "runs.jsonl");
  std::string record;
  std::getline(in, record);
  // 11 is the length of the searched text, from the quote before the key to the one that opens the
  // value, so the name starts at the path's first character. It is cut at the closing quote in the
  // next step.
  const auto name = record.substr(record.find("\"report\": \"") + 11);
  const std::string report = Body(ReadAll(FDir / name.substr(0, name.find('"'))));
  // Searching backwards from position 0 can only match at the very start, so this asks whether the
  // report begins with the line, its control characters spelled out.
  EXPECT_EQ(report.rfind("power-on \\x1B]0;owned\\x07 \\u009B2J\n", 0), 0u) << report.substr(0, 80);
  EXPECT_LT(report.size(), 3u * 1024 * 1024);
  EXPECT_NE(report.find(line + "0\n"), std::string::npos);
  EXPECT_TRUE(std::regex_search(report, std::regex(R"(\n\[\d+ lines left out\]\n)")));
  EXPECT_NE(report.find(line + std::to_string(lines - 1) + "\n"), std::string::npos) << "the last line is gone";
}

// The head names each tag once, however its value reads: a value that
// could be taken for two, or whose ends would not show, is quoted; what
// shows nothing or turns a line around is escaped.
TEST_F(RunRecord, TheReportsHeadTellsEachTagApart) {
  // The bytes E2 80 8B are U+200B, a space without width, and D8 9C are U+061C, an invisible mark
  // for text direction. The split keeps the letter c out of the hex escape before it.
  TRunRecorder recorder(FDir / "runs.jsonl", "zot-update-cli",
                        {{"order", "4711"}, {"note", "a, b=c"}, {"said", "\"x\""}, {"blank", " "},
                         {"hidden", "ab\xE2\x80\x8B" "c\xD8\x9C"}});
  recorder.Start("ttyUSB0");
  const std::string head = recorder.ReportHead(*BuiltInCatalogue(), -1);
  // "a, b=c" is quoted because its comma and equals sign could pass for a second tag, and the
  // single blank because nobody would see it. A value that has quotes itself is quoted with its
  // own escaped. 4711 needs nothing and stays bare, and the tags keep the order in which they were
  // given.
  EXPECT_NE(head.find("Tags: order=4711, note=\"a, b=c\", said=\"\\\"x\\\"\", blank=\" \", hidden=ab\\u200Bc\\u061C\n"),
            std::string::npos)
      << head;
}

}  // namespace
