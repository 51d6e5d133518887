// zot-update-cli against zot-logger-sim, both real programs, over a pseudo-terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <signal.h>

#include "cli/uTerminalText.h"
#include "common/uSafeText.h"
#include "tests/support/uJsonContract.h"
#include "tests/support/uProcess.h"
#include "tests/support/uRunRecords.h"
#include "tests/support/uSimProcess.h"
#include "tests/support/uTestFolder.h"

namespace {

// The command to run failed ports again: bash reads each word back as it
// was, and nothing in it steers the terminal it is shown on.
TEST(ShellCommand, WordsComeBackWholeAndNothingSteersTheTerminal) {
  // Some literals are split in two because a \x escape takes in as many hex digits as follow it:
  // without the gap, the "31" after \x9B or the "cba" after \xAE would become part of the escape.
  // The words cover a quote, an escape sequence, the one-character CSI U+009B in UTF-8, the bare
  // byte 9B that is not valid UTF-8, the right-to-left override U+202E, and ordinary umlauts.
  const std::vector<std::string> words = {"zot-update-cli", "--port",  "/dev/ttyUSB0", "my 'odd' port",
                                          "esc\x1B[2J",      "csi\xC2\x9B" "31m", "raw\x9B", "bidi\xE2\x80\xAE" "cba",
                                          "Gr\xC3\xBC\xC3\x9F" "e"};
  const std::string line = ShellCommand(words);
  // SafeText must find nothing to replace, so the quoted line can be shown just as it would be
  // pasted.
  EXPECT_EQ(SafeText(line), line) << line;
  // printf ends each word with a NUL, which no shell argument can contain, so a word split or
  // joined by wrong quoting shows up in the output.
  std::string script = "for w in " + line + "; do printf '%s\\0' \"$w\"; done";
  const auto run = RunProgram({"/bin/bash", "-c", script}, 10);
  std::string expected;
  // The char '\0' is appended as a real byte; a "\0" string literal would add nothing and the
  // separators would be missing.
  for (const auto& word : words) expected += word + '\0';
  EXPECT_EQ(run.Out, expected) << line;
}

// Puts the program's path in front of the options and blocks until it ends, so it suits runs that
// need no signal on the way. The default of 120 seconds leaves room for a whole update, in which
// the module's restart alone takes 25.
TProcessResult Cli(std::vector<std::string> args, int timeoutSeconds = 120) {
  args.insert(args.begin(), BuiltProgram("cli/zot-update-cli"));
  return RunProgram(args, timeoutSeconds);
}

TEST(Cli, WholeUpdateWithJson) {
  TSimProcess sim({});
  ASSERT_TRUE(sim.Ready());
  const auto run = Cli({"-p", sim.Path(), "-y", "-j"});
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(JsonContractProblems(run.Out), "");
  const auto objects = JsonLines(run.Out);
  ASSERT_FALSE(objects.empty());
  EXPECT_EQ(objects.front()["type"], "start");
  EXPECT_EQ(objects.front()["port"], sim.Path());
  std::vector<std::string> events;
  std::size_t progress = 0;
  // Progress events are counted apart, so that the remaining ones can be compared as one exact
  // sequence, where a missing, extra or swapped event fails.
  for (const auto& event : OfType(objects, "event")) {
    if (event["event"] == "cEV_PROGRESS") ++progress;
    else events.push_back(event["event"]);
  }
  const std::vector<std::string> expected = {
      "cEV_CLASS", "cEV_VERSION", "cEV_UPDATE_CLASS", "cEV_PLATFORM", "cEV_PRINT", "cEV_CLASS",
      "cEV_VERSION", "cEV_PRINT", "cEV_PLATFORM", "cEV_CHECK", "cEV_UPDATE", "cEV_TEXT",
      "cEV_TEXT", "cEV_CLASS", "cEV_VERSION", "cEV_DONE"};
  EXPECT_EQ(events, expected);
  EXPECT_EQ(progress, 99u);
  const auto& result = objects.back();
  EXPECT_EQ(result["result"], "done");
  // value() gives the empty string when the key is absent, so a result without an outcome fails
  // the comparison.
  EXPECT_EQ(result.value("outcome", ""), "written");
  EXPECT_EQ(result["exit"], 0);
  EXPECT_EQ(result["text"], "Update WLAN LM-153 V1.10 succesfully completed.");
  EXPECT_TRUE(result["cause"].is_null());
  // What was met and written, for a script to keep.
  EXPECT_TRUE(result["step"].is_null());
  EXPECT_EQ(result["module_state"], "verified");
  // Versions are numbers with the major part in the high byte and the minor part in the low byte:
  // 517 is 0x0205, thus 2.05, and the module's 261 below is 0x0105, thus 1.05.
  EXPECT_EQ(result["logger"], nlohmann::json::parse(R"({"class": 26135, "version": 517})"));
  EXPECT_EQ(result["module_before"],
            nlohmann::json::parse(R"({"class": 26153, "version": 261, "platform": 18, "print": 31})"));
  // 0x010A is major 1, minor 10, the same version that the firmware entry spells "1.10"; read as
  // decimal digits it would be mistaken.
  EXPECT_EQ(result["module_after"]["version"], 0x010A);
  EXPECT_EQ(result["firmware"]["version"], "1.10");
  // A SHA-256 has 32 bytes, written as two hex digits each.
  EXPECT_EQ(std::string(result["firmware"]["sha256"]).size(), 64u);
  // The bound lies below the 25 seconds of the restart to leave some slack, yet a run that skipped
  // the wait would fall under it.
  EXPECT_GT(result["seconds"], 20.0) << "the module's restart alone takes 25 s";
  EXPECT_NE(run.Out.find("\"text\": \"Version 1.10\""), std::string::npos);
  // Report lines go to standard error with their time stamps.
  EXPECT_TRUE(std::regex_search(run.Err, std::regex(R"(\d\d-\d\d-\d\d -> Class 26135 \[LM-135\])")));
}

TEST(Cli, SilentLoggerRestartsThenGivesUp) {
  TSimProcess sim({"--fault", "silent"});
  ASSERT_TRUE(sim.Ready());
  const auto run = Cli({"--port", sim.Path(), "--yes", "--max-repeats", "1"});
  EXPECT_EQ(run.Exit, 30);
  // One repeat allowed means two starts: the first attempt and its repeat. The repeat message
  // therefore comes once, between them.
  EXPECT_EQ(Count(run.Out, "-> Start at serial port \"" + sim.Path() + "\""), 2u);
  // Said where a repeat follows: before the second start, not before the end.
  EXPECT_EQ(Count(run.Out, "-> Repeat update because communication error!"), 1u);
  EXPECT_EQ(run.OutLines().back(), "Aborted because the logger does not answer!");
}

TEST(Cli, WrongLoggerClass) {
  // One above the class 26135 that the simulator reports by default, so the logger answers
  // normally but no firmware fits it.
  TSimProcess sim({"--logger-class", "26136"});
  ASSERT_TRUE(sim.Ready());
  const auto run = Cli({"--port", sim.Path(), "--yes"});
  EXPECT_EQ(run.Exit, 40);
  EXPECT_EQ(run.OutLines().back(), "Aborted because no update is available for this logger!");
}

TEST(Cli, PortThatDoesNotExistSaysWhy) {
  const auto run = Cli({"--port", "/nonexistent/ttyNONE", "--yes"});
  EXPECT_EQ(run.Exit, 10);
  EXPECT_NE(run.Out.find("There is no device /nonexistent/ttyNONE"), std::string::npos) << run.Out;
  EXPECT_EQ(run.OutLines().back(), "Aborted because serial port \"/nonexistent/ttyNONE\" is not ready!");
  // A name that could steer the terminal reaches it spelled out.
  const auto steering = Cli({"--port", "/nonexistent/\x1B]0;owned\x07tty", "--yes", "--no-record"});
  EXPECT_EQ(steering.Exit, 10);
  EXPECT_EQ(steering.Out.find('\x1B'), std::string::npos) << steering.Out;
  EXPECT_EQ(steering.OutLines().back(),
            "Aborted because serial port \"/nonexistent/\\x1B]0;owned\\x07tty\" is not ready!");
}

// No simulator runs here: the arguments have to be refused with status 64 before a port is opened,
// since a port that is missing would end the run with status 10 instead.
TEST(Cli, UsageErrors) {
  struct {
    std::vector<std::string> Args;
    // A fragment of the message on standard error, so the wording around it may change without
    // breaking the case.
    const char* Says;
  } cases[] = {
      {{}, "--port PORT is required"},
      {{"--port", "x", "--bogus"}, "unknown option '--bogus'"},
      {{"--port", "x", "--max-repeats", "many"}, "not a count"},
      {{"--port", "x"}, "needs a yes"},  // no terminal to ask on
      {{"--port", "x", "--yes", "--no-class-check"}, "internal mode"},
      {{"--port", "ttyUSB9", "--port", "/dev/ttyUSB9", "--yes"}, "/dev/ttyUSB9 is named twice"},
      {{"--watch", "--yes", "--port-filter", "serial:"}, "names no serial number"},
      {{"-p"}, "-p needs a value"},
      {{"-p", "x", "-q", "-v"}, "--quiet and --verbose: choose one"},
      {{"--completion", "fish"}, "'fish' is not bash or zsh"},
      {{"--port", "x", "--yes", "--tag", "order"}, "--tag: 'order' is not KEY=VALUE"},
      {{"--port", "x", "--yes", "--tag", "1st=a"}, "--tag: the key '1st' is not"},
      {{"--port", "x", "--yes", "--tag", "order="}, "--tag order: the value is empty"},
      {{"--port", "x", "--yes", "--tag", "note=a\x1B[2Jb"}, "--tag note: the value holds a control character"},
      {{"--port", "x", "--yes", "--tag", "unit=7", "--tag", "unit=8"}, "--tag unit is given twice"},
  };
  for (const auto& c : cases) {
    const auto run = Cli(c.Args);
    EXPECT_EQ(run.Exit, 64);
    EXPECT_NE(run.Err.find(c.Says), std::string::npos) << run.Err;
  }
}

// A user configuration folder whose marker switches internal mode on.
class InternalMode : public ::testing::Test {
protected:
  // The stream is a temporary that closes at the end of its statement, so the file is complete on
  // disk before a test starts the program.
  void SetUp() override {
    FConfig = TestFolder("zot-config");
    std::filesystem::create_directories(FConfig / "Tessarin");
    std::ofstream(FConfig / "Tessarin" / "Zot.conf") << "[General]\nintern=8916\n";
  }
  void TearDown() override { std::filesystem::remove_all(FConfig); }
  // Like Cli, but with XDG_CONFIG_HOME pointing at the test's folder, so the marker is found there
  // and the configuration of whoever runs the tests plays no part.
  TProcessResult CliInternal(std::vector<std::string> args) {
    args.insert(args.begin(), BuiltProgram("cli/zot-update-cli"));
    return RunProgram(args, 120, {"XDG_CONFIG_HOME=" + FConfig.string()});
  }
  std::filesystem::path FConfig;
};

// Reading the identities (for everyone, with no question about the
// measurements, which it leaves alone) and skipping a module that is
// already current write nothing and, being what was asked, succeed, saying
// what was found; the record keeps code 70.
TEST(Cli, ReadInfoOnlyAndSkipCurrentWriteNothingAndSucceed) {
  struct TCase {
    std::vector<std::string> SimOptions, Args;
    std::string Found;
  };
  // In the first case the module keeps its older default version and only the option prevents
  // writing; in the second it already reports 0x010A, which is 1.10, the version carried. The
  // first goes without --yes because it must not ask.
  for (const TCase& c : {TCase{{}, {"--read-info-only"}, "WLAN LM-153 V1.10 fits this module; nothing was written."},
                         TCase{{"--module-version", "0x010A"},
                               {"--skip-current", "--yes"},
                               "The module already runs WLAN LM-153 V1.10: nothing was written."}}) {
    SCOPED_TRACE(c.Args[0]);
    TSimProcess sim(c.SimOptions);
    ASSERT_TRUE(sim.Ready());
    std::vector<std::string> args{"--port", sim.Path()};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    const auto run = Cli(args);
    EXPECT_EQ(run.Exit, 0) << run.Err;
    EXPECT_NE(run.Out.find("-> Check WLAN LM-153 V1.10, NINA W1 UART, BL4.0"), std::string::npos) << run.Out;
    // A run that writes reports its progress, so the absence of that word stands for nothing
    // written.
    EXPECT_EQ(run.Out.find("Progress"), std::string::npos) << "something was written:\n" << run.Out;
    EXPECT_NE(run.Out.find("-> " + c.Found + "\n"), std::string::npos) << run.Out;
    EXPECT_EQ(run.OutLines().back(), "Only read update info!");
    // The same simulator serves a second run with the same options, which shows that the JSON form
    // agrees with the text form.
    args.push_back("--json");
    const auto json = Cli(args);
    EXPECT_EQ(json.Exit, 0) << json.Err;
    EXPECT_EQ(JsonContractProblems(json.Out), "");
    // Copied, not bound by reference: the list returned by JsonLines is gone at the end of this
    // statement.
    const auto result = JsonLines(json.Out).back();
    // The two numbers differ on purpose: error tells why nothing was written, exit tells the
    // calling script that the request succeeded.
    EXPECT_EQ(result["error"], 70) << result;
    EXPECT_EQ(result["exit"], 0) << result;
    EXPECT_EQ(result["cause"], "choice of firmware: " + c.Found) << result;
  }
}

// What became of the module, as a production line counts it, in the JSON
// result and the record alike; the error codes and exit statuses stay.
TEST(Cli, EachRunEndsWithItsOutcome) {
  struct TCase {
    const char* Outcome;
    std::vector<std::string> SimOptions, Args;
    std::string InterruptOn;  // Ctrl-C once this is printed, if anything
    // Error is the code in the result and the record, Exit the process status. They part where
    // nothing was to be written (70 and 0) and on Ctrl-C (20 and 130, which is 128 plus signal
    // number 2).
    int Error, Exit;
  };
  const TCase cases[] = {
      {"current", {"--module-version", "0x010A"}, {"--skip-current"}, "", 70, 0},
      {"read", {}, {"--read-info-only"}, "", 70, 0},
      {"failed", {"--logger-class", "26136"}, {}, "", 40, 40},
      {"cancelled", {}, {}, "\"cEV_PROGRESS\"", 20, 130},
  };
  const auto records = TestFolder("outcome-records");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Outcome) + " " + c.InterruptOn);
    // Records are appended to one file, so each case starts without the folder; otherwise the
    // check for exactly one line would count earlier cases.
    std::filesystem::remove_all(records);
    TSimProcess sim(c.SimOptions);
    ASSERT_TRUE(sim.Ready());
    std::vector<std::string> args{BuiltProgram("cli/zot-update-cli"), "-p", sim.Path(), "-y", "-j", "--record",
                                  (records / "runs.jsonl").string()};
    args.insert(args.end(), c.Args.begin(), c.Args.end());
    // Started without waiting, unlike Cli, because the cancelled case has to send its signal while
    // the program is still running.
    TRunningProgram cli(args);
    if (!c.InterruptOn.empty()) {
      // Waiting for the first progress event puts the interrupt into the writing itself; sent at
      // once, it could arrive before the module was touched.
      ASSERT_TRUE(cli.WaitForOutput(c.InterruptOn, 60000));
      cli.Signal(SIGINT);
    }
    const auto run = cli.Wait(120);
    EXPECT_EQ(run.Exit, c.Exit) << run.Err;
    EXPECT_EQ(JsonContractProblems(run.Out), "");
    // Not const, so that [] on a missing key yields null and the comparison fails cleanly; on a
    // const object a missing key is undefined behaviour.
    auto result = JsonLines(run.Out).back();
    EXPECT_EQ(result["outcome"], c.Outcome) << result;
    EXPECT_EQ(result["error"], c.Error) << result;
    const auto lines = RecordLines(records / "runs.jsonl");
    // Stops the test here when there is no record, since lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    auto record = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(record["outcome"], c.Outcome) << lines[0];
    EXPECT_EQ(record["error"], c.Error) << lines[0];
  }
  std::filesystem::remove_all(records);
}

// Which unit, which operator, which order: the tags given go into the
// stream's start and its result, the record and the report's head.
TEST(Cli, TagsGoWhereverTheRunIsWrittenDown) {
  TSimProcess sim({});
  ASSERT_TRUE(sim.Ready());
  const auto records = TestFolder("tag-records");
  std::filesystem::remove_all(records);
  const auto run = Cli({"-p", sim.Path(), "--read-info-only", "-j", "--record", (records / "runs.jsonl").string(),
                        "--tag", "order=4711", "--tag", "operator=Anna M\xC3\xBCller", "--tag", "unit=SN 0815=b"});
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(JsonContractProblems(run.Out), "");
  const auto tags = nlohmann::json::parse(R"({"order": "4711", "operator": "Anna M\u00fcller", "unit": "SN 0815=b"})");
  auto objects = JsonLines(run.Out);
  // With at least two objects, the first and the last are different ones, so start and result are
  // each checked.
  ASSERT_GE(objects.size(), 2u) << run.Out;
  EXPECT_EQ(objects.front()["tags"], tags) << objects.front();
  EXPECT_EQ(objects.back()["tags"], tags) << objects.back();
  const auto lines = RecordLines(records / "runs.jsonl");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(lines[0])["tags"], tags) << lines[0];
  std::ifstream report(objects.back()["report"].get<std::string>());
  const std::string text{std::istreambuf_iterator<char>(report), {}};
  // The report lists the tags in the order given. The JSON comparisons above cannot show this, as
  // objects compare equal whatever the order of their keys.
  EXPECT_NE(text.find("\nTags: order=4711, operator=Anna M\xC3\xBCller, unit=SN 0815=b\n"), std::string::npos) << text;
  std::filesystem::remove_all(records);
}

TEST_F(InternalMode, DescriptionFileIsTheOnlyEntryChecked) {
  TSimProcess sim({});
  ASSERT_TRUE(sim.Ready());
  const auto file = FConfig / "fw.txt";
  // These values make the entry recognisable in the output: versionH=1 and versionL=5 show as
  // V1.05, bootloader 2 with version 1 as BL2.1, unlike the built-in V1.10 for BL4.0.
  std::ofstream(file) << "bootloader=2\nbootloader version=1\nclass=26153\nversionH=1\nversionL=5\n"
                         "platform=18\nprint=31\ndate=x\n";
  const auto run = CliInternal({"--port", sim.Path(), "--description", file.string()});
  EXPECT_EQ(run.Exit, 47) << run.Err;
  EXPECT_NE(run.Out.find("-> Check WLAN LM-153 V1.05, NINA W1 UART, BL2.1"), std::string::npos) << run.Out;
}

TEST(Cli, HelpNamesEveryOptionAndExitStatus) {
  const auto run = Cli({"--help"});
  EXPECT_EQ(run.Exit, 0);
  // A missing word does not end the loop, so one run names each word that the help lacks.
  for (const char* word : {"--port", "--yes", "--json", "--max-repeats", "--trace", "--list-ports",
                           "--list-firmware", "--version", "--read-info-only", "--no-class-check",
                           "--description", "130"})
    EXPECT_NE(run.Out.find(word), std::string::npos) << word;
}

TEST(Cli, ListsTheBuiltInFirmware) {
  const auto run = Cli({"--list-firmware"});
  EXPECT_EQ(run.Exit, 0);
  EXPECT_NE(run.Out.find("WLAN LM-153  V1.10"), std::string::npos) << run.Out;
}

// --quiet: the result line with a failure's cause, next step and report
// alone; --verbose: where the run stopped besides.
TEST(Cli, QuietAndVerboseLevels) {
  // The simulated fault strikes in each of the three runs below, so plain, quiet and verbose
  // output can be compared for the same failure.
  TSimProcess sim({"--fault", "status11@block:5"});
  ASSERT_TRUE(sim.Ready());
  const auto plain = Cli({"-p", sim.Path(), "-y", "--no-record"});
  EXPECT_EQ(plain.Exit, 103);
  EXPECT_EQ(plain.Out.find("Detail:"), std::string::npos) << plain.Out;
  const auto records = TestFolder("quiet-records");
  std::filesystem::remove_all(records);
  // This run keeps a record, unlike the other two, because the line naming the report is part of
  // what is checked.
  const auto quiet = Cli({"-p", sim.Path(), "-y", "-q", "--record", (records / "runs.jsonl").string()});
  EXPECT_EQ(quiet.Exit, 103);
  const auto lines = quiet.OutLines();
  // The four lines are the cause, the next step, the report's path and the result line. The
  // assertion guards the indexing that follows.
  ASSERT_EQ(lines.size(), 4u) << quiet.Out;
  EXPECT_EQ(lines[0], "The module bootloader reported an error at block 5 of 473: status 11 (answer error).");
  EXPECT_EQ(lines[1], "The module's new firmware is incomplete; it waits in its bootloader for the next update. Run "
                      "the update again now, without unplugging the logger; if it fails again, call support with "
                      "the run's report.");
  // rfind with position 0 tests for a prefix: the folder is fixed, the report's own file name is
  // left open.
  EXPECT_EQ(lines[2].rfind("The run's report, for support: " + (records / "runs").string(), 0), 0u) << lines[2];
  EXPECT_EQ(lines[3], plain.OutLines().back());
  std::filesystem::remove_all(records);
  const auto verbose = Cli({"-p", sim.Path(), "-y", "-v", "--no-record"});
  EXPECT_EQ(verbose.Exit, 103);
  EXPECT_TRUE(std::regex_search(verbose.Out, std::regex(R"(-> Detail: block 5 of \d+: status 11)"))) << verbose.Out;
}

// What a support call asks first, for people and for scripts.
TEST(Cli, VersionNamesItsCommitDateAndFirmware) {
  const auto text = Cli({"-V"});
  EXPECT_EQ(text.Exit, 0);
  // regex_match covers the whole output, so an extra line fails. A build without commit or date
  // information passes as "unknown", and one with local changes carries "+changes" after the 12
  // hex digits.
  EXPECT_TRUE(std::regex_match(text.Out, std::regex("zot-update-cli \\d+\\.\\d+\\.\\d+\n"
                                                    "commit ([0-9a-f]{12}(\\+changes)?|unknown), built "
                                                    "(\\d{4}-\\d\\d-\\d\\d|unknown)\n"
                                                    "carries WLAN LM-153 V1\\.10 \\(bootloader 4\\)\n")))
      << text.Out;
  // Both listings carry the same firmware array in JSON, so a script can read name and version
  // from either.
  for (const char* listing : {"--version", "--list-firmware"}) {
    const auto json = Cli({listing, "--json"});
    EXPECT_EQ(json.Exit, 0);
    EXPECT_EQ(JsonContractProblems(json.Out), "") << listing;
    const auto object = JsonLines(json.Out).at(0);
    EXPECT_EQ(object["firmware"].at(0)["name"], "WLAN LM-153") << listing;
    EXPECT_EQ(object["firmware"].at(0)["version"], "1.10") << listing;
  }
}

}  // namespace
