// Many loggers at once: bench mode with four simulated loggers, the third
// one faulty; station mode with adapters that come and go.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <signal.h>
#include <sys/stat.h>
#include <thread>

#include "tests/support/uFakeSysfs.h"
#include "tests/support/uJsonContract.h"
#include "tests/support/uProcess.h"
#include "tests/support/uRunRecords.h"
#include "tests/support/uSimProcess.h"
#include "tests/support/uTestFolder.h"

namespace {

TEST(Bench, FourLoggersAtOnceOneFaultyThreeSucceed) {
  TSimProcess sims({"--count", "4", "--fault", "3:status11@block:5"});
  ASSERT_TRUE(sims.Ready());
  // The simulator's first logger is at the path it said; the others follow its number.
  const std::string prefix = sims.Path().substr(0, sims.Path().size() - 1);
  const auto records = TestFolder("bench-records");
  std::filesystem::remove_all(records);
  std::vector<std::string> args{BuiltProgram("cli/zot-update-cli"), "--yes", "--json", "--record",
                                (records / "runs.jsonl").string()};
  for (int n = 1; n <= 4; ++n) args.insert(args.end(), {"--port", prefix + std::to_string(n)});
  const auto run = RunProgram(args, 180);
  EXPECT_EQ(run.Exit, 2) << run.Err;
  EXPECT_EQ(JsonContractProblems(run.Out), "");

  // Every event names its port; one result per port, the failed one with
  // where it stopped; the summary last, with the command for the failed.
  const auto objects = JsonLines(run.Out);
  std::map<std::string, int> events, progress;
  for (const auto& event : OfType(objects, "event")) {
    ++events[event["port"]];
    if (event["event"] == "cEV_PROGRESS") ++progress[event["port"]];
  }
  ASSERT_EQ(events.size(), 4u) << run.Out;
  EXPECT_EQ(progress[prefix + "1"], 99);
  EXPECT_LT(progress[prefix + "3"], 10) << "the third stopped at its fifth block";
  std::map<std::string, nlohmann::json> results;
  for (const auto& result : OfType(objects, "result")) results[result["port"]] = result;
  ASSERT_EQ(results.size(), 4u);
  for (int n = 1; n <= 4; ++n) {
    const auto& result = results[prefix + std::to_string(n)];
    EXPECT_EQ(result["result"], n == 3 ? "error" : "done") << result;
    EXPECT_EQ(result.value("outcome", ""), n == 3 ? "failed" : "written") << result;
    EXPECT_EQ(result["exit"], n == 3 ? 103 : 0) << result;
    EXPECT_EQ(result["cause"].is_string(), n == 3) << result;
    EXPECT_EQ(result["module_state"], n == 3 ? "being_written" : "verified") << result;
    if (n == 3) {
      EXPECT_EQ(result["step"], "block 5 of 473") << result;
    }
  }
  const auto& summary = objects.back();
  EXPECT_EQ(summary["type"], "summary");
  EXPECT_EQ(summary["succeeded"], 3);
  EXPECT_EQ(summary.value("outcomes", nlohmann::json()), nlohmann::json::parse(
                                     R"({"written": 3, "current": 0, "read": 0, "failed": 1, "cancelled": 0})"));
  EXPECT_EQ(summary["failed"], nlohmann::json::array({prefix + "3"}));
  EXPECT_EQ(summary["rerun"].front(), "--port");
  EXPECT_EQ(summary["rerun"][1], prefix + "3");
  // Each run left its record in the one file, whole.
  const auto lines = RecordLines(records / "runs.jsonl");
  for (const auto& line : lines) EXPECT_TRUE(line.rfind("{\"start\": ", 0) == 0 && line.back() == '}') << line;
  EXPECT_EQ(lines.size(), 4u);
  std::filesystem::remove_all(records);
}

// Loggers whose modules are already current are left as they are, and the
// bench counts that as the success it was asked for, but not as written.
TEST(Bench, SkipCurrentLeavesCurrentModulesAndSucceeds) {
  TSimProcess sims({"--count", "2", "--module-version", "0x010A"});
  ASSERT_TRUE(sims.Ready());
  const std::string prefix = sims.Path().substr(0, sims.Path().size() - 1);
  const auto run = RunProgram({BuiltProgram("cli/zot-update-cli"), "--yes", "--json", "--no-record", "--skip-current",
                               "--port", prefix + "1", "--port", prefix + "2"},
                              120);
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(JsonContractProblems(run.Out), "");
  const auto objects = JsonLines(run.Out);
  for (const auto& event : OfType(objects, "event")) EXPECT_NE(event["event"], "cEV_PROGRESS") << event;
  for (auto result : OfType(objects, "result")) {
    EXPECT_EQ(result["exit"], 0) << result;
    EXPECT_EQ(result["outcome"], "current") << result;
  }
  auto summary = objects.back();
  EXPECT_EQ(summary["succeeded"], 2) << summary;
  EXPECT_EQ(summary["outcomes"]["current"], 2) << summary;
  EXPECT_EQ(summary["outcomes"]["written"], 0) << summary;
  EXPECT_EQ(objects.back()["failed"], nlohmann::json::array()) << objects.back();
}

// The summary a person reads counts the same outcomes in words: a module
// left as it was is not one that was written. Each failed port has its
// next step under its cause.
TEST(Bench, TheSummarySaysWhatWasWrittenAndWhatWasNot) {
  TSimProcess sim({"--module-version", "0x010A"});
  ASSERT_TRUE(sim.Ready());
  const auto run = RunProgram({BuiltProgram("cli/zot-update-cli"), "--yes", "--no-record", "--skip-current", "--port",
                               sim.Path(), "--port", "/dev/zot-no-such-port"},
                              120);
  EXPECT_EQ(run.Exit, 2) << run.Err;
  EXPECT_TRUE(std::regex_search(run.Out, std::regex(sim.Path() + " +current +70 +Only read update info!"))) << run.Out;
  EXPECT_NE(run.Out.find("\n1 of 2 ports succeeded: 1 already current, 1 failed\n"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("\n  /dev/zot-no-such-port: port: There is no device /dev/zot-no-such-port (is the logger "
                         "plugged in? zot-update-cli --list-ports shows the ports).\n    The module kept its old "
                         "firmware. Plug the logger in,"),
            std::string::npos)
      << run.Out;
}

// Ports given by what identifies their adapters stay so named wherever a
// person or a script is told to run them again: the names of ttys change
// when a logger is plugged again. --all names each adapter by its serial
// number where it has one. Each run carries the bench's tags. The fake
// adapters have no device: every run fails at once.
TEST(Bench, FailedPortsKeepTheNamesTheyWereGiven) {
  TFakeSysfs sysfs("sysfs-bench-names");
  sysfs.AddAdapter({"ttyUSB0", "1-1.2", "0403", "6001", "FTDI", "FT232R USB UART", "A10KZ00"});
  sysfs.AddAdapter({"ttyUSB1", "1-1.3", "1a86", "7523", "", "USB Serial", ""});
  const std::vector<std::string> env{"SYSFS_PATH=" + sysfs.Root.string()};
  const struct {
    std::vector<std::string> Ports;
    std::vector<std::string> Named;
  } cases[] = {
      {{"-p", "serial:A10KZ00", "-p", "usb:1-1.3"}, {"serial:A10KZ00", "usb:1-1.3"}},
      {{"--all"}, {"serial:A10KZ00", "ttyUSB1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ports.back());
    std::vector<std::string> args{BuiltProgram("cli/zot-update-cli"), "--yes", "--no-record", "--json", "--tag",
                                  "line=3"};
    args.insert(args.end(), c.Ports.begin(), c.Ports.end());
    const auto json = RunProgram(args, 60, env);
    EXPECT_EQ(json.Exit, 2) << json.Err;
    EXPECT_EQ(JsonContractProblems(json.Out), "");
    const auto results = OfType(JsonLines(json.Out), "result");
    ASSERT_EQ(results.size(), 2u) << json.Out;
    for (auto result : results) EXPECT_EQ(result["tags"], nlohmann::json({{"line", "3"}})) << result;
    auto summary = JsonLines(json.Out).back();
    EXPECT_EQ(summary["failed"], nlohmann::json(c.Named)) << summary;
    EXPECT_EQ(summary["rerun"], nlohmann::json({"--port", c.Named[0], "--port", c.Named[1], "--yes", "--max-repeats",
                                                "10", "--no-record", "--tag", "line=3"}))
        << summary;

    args.erase(args.begin() + 3);  // no --json: the summary's lines
    const auto text = RunProgram(args, 60, env);
    EXPECT_EQ(text.Exit, 2);
    EXPECT_NE(text.Out.find("\n  " + c.Named[0] + " (ttyUSB0): port: There is no device /dev/ttyUSB0"),
              std::string::npos)
        << text.Out;
    EXPECT_NE(text.Out.find("\n  zot-update-cli --port " + c.Named[0] + " --port " + c.Named[1] + " --yes "),
              std::string::npos)
        << text.Out;
  }
}

TEST(Bench, WithoutATerminalEachReportLineNamesItsPort) {
  TSimProcess sims({"--count", "2", "--fault", "1:silent", "--fault", "2:silent"});
  ASSERT_TRUE(sims.Ready());
  const std::string prefix = sims.Path().substr(0, sims.Path().size() - 1);
  const auto run = RunProgram({BuiltProgram("cli/zot-update-cli"), "--yes", "--no-record", "--max-repeats", "0",
                               "--port", prefix + "1", "--port", prefix + "2"},
                              120);
  EXPECT_EQ(run.Exit, 2);
  for (int n = 1; n <= 2; ++n)
    EXPECT_NE(run.Out.find(prefix + std::to_string(n) + ": "), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("0 of 2 ports succeeded: 2 failed"), std::string::npos) << run.Out;
}

// What is asked of every run reaches each: here --trace, whose frames come
// named by their port.
TEST(Bench, EveryRunIsTracedWhenAsked) {
  TSimProcess sims({"--count", "2", "--fault", "1:silent", "--fault", "2:silent"});
  ASSERT_TRUE(sims.Ready());
  const std::string prefix = sims.Path().substr(0, sims.Path().size() - 1);
  const auto run = RunProgram({BuiltProgram("cli/zot-update-cli"), "--yes", "--no-record", "--max-repeats", "0",
                               "--trace", "--port", prefix + "1", "--port", prefix + "2"},
                              120);
  EXPECT_EQ(run.Exit, 2);
  for (int n = 1; n <= 2; ++n) {
    const std::string port = prefix + std::to_string(n);
    EXPECT_TRUE(std::regex_search(run.Out, std::regex(port + R"(: +\d+\.\d{3} open )" + port + " at 9600 baud")))
        << run.Out;
  }
}

// A run whose copy of the program ends without its result line is judged
// by how it ended, and recorded by the bench: it could not record itself.
TEST(Bench, ARunKilledBeforeItsResultSaysHowItEndedAndIsRecorded) {
  TSimProcess sims({"--count", "2", "--fault", "1:silent", "--fault", "2:silent"});
  ASSERT_TRUE(sims.Ready());
  const std::string prefix = sims.Path().substr(0, sims.Path().size() - 1);
  const auto records = TestFolder("bench-killed-records");
  std::filesystem::remove_all(records);
  TRunningProgram bench({BuiltProgram("cli/zot-update-cli"), "--yes", "--record", (records / "runs.jsonl").string(),
                         "--max-repeats", "1", "--port", prefix + "1", "--port", prefix + "2"});
  ASSERT_TRUE(bench.WaitForOutput(prefix + "1: ", 10000));
  int killed = 0;
  for (int pid : ProcessesMentioning(prefix + "1"))
    if (pid != bench.Pid() && kill(pid, SIGKILL) == 0) ++killed;
  ASSERT_EQ(killed, 1) << bench.Printed();
  const auto run = bench.Wait(60);
  EXPECT_EQ(run.Exit, 2);
  EXPECT_TRUE(std::regex_search(run.Out, std::regex(prefix + "1 +FAILED +1 +ended without a result: killed by a signal")))
      << run.Out;
  // One line for each run: the bench's for the killed copy stands for the
  // line the copy left of a run that never finished.
  const auto lines = RecordLines(records / "runs.jsonl");
  ASSERT_EQ(lines.size(), 2u) << "a run left without its record, or recorded twice";
  EXPECT_EQ(Count(lines[0] + lines[1], "ended without a result: killed by a signal"), 1u);
  EXPECT_EQ(Count(lines[0] + lines[1], "\"interrupted\""), 0u);
  std::filesystem::remove_all(records);
}

// A copy that hangs and does not end after the second Ctrl-C is stopped by
// the bench, which says so and records the run for it.
TEST(Bench, AHungRunIsStoppedAfterTheSecondCtrlCAndRecorded) {
  TSimProcess sims({"--count", "2", "--pace"});
  ASSERT_TRUE(sims.Ready());
  const std::string prefix = sims.Path().substr(0, sims.Path().size() - 1);
  const auto records = TestFolder("bench-hung-records");
  std::filesystem::remove_all(records);
  TRunningProgram bench({BuiltProgram("cli/zot-update-cli"), "--yes", "--json", "--record",
                         (records / "runs.jsonl").string(), "--port", prefix + "1", "--port", prefix + "2"});
  ASSERT_TRUE(bench.WaitForOutput("\"event\": \"cEV_PROGRESS\"", 60000, 2));
  int stopped = 0;
  for (int pid : ProcessesMentioning(prefix + "1"))
    if (pid != bench.Pid() && kill(pid, SIGSTOP) == 0) ++stopped;
  ASSERT_EQ(stopped, 1) << bench.Printed();
  bench.Signal(SIGINT);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  bench.Signal(SIGINT);
  const auto run = bench.Wait(60);
  EXPECT_EQ(run.Exit, 130);
  EXPECT_EQ(JsonContractProblems(run.Out), "");
  const auto results = OfType(JsonLines(run.Out), "result");
  ASSERT_EQ(results.size(), 2u) << run.Out;
  const auto hung = results[0]["port"] == prefix + "1" ? results[0] : results[1];
  EXPECT_EQ(hung["error"], 20) << hung;
  EXPECT_EQ(hung["exit"], 130) << hung;
  EXPECT_EQ(hung["cause"], "stopped: it had not ended 3 s after the second Ctrl-C") << hung;
  const auto lines = RecordLines(records / "runs.jsonl");
  ASSERT_EQ(lines.size(), 2u) << "a run left without its record, or recorded twice";
  EXPECT_EQ(Count(lines[0] + lines[1], "stopped: it had not ended"), 1u);
  std::filesystem::remove_all(records);
}

// Ctrl-C on a terminal reaches its whole foreground group; each run must
// see it once, from the bench, and end as cancelled with its record.
TEST(Bench, ACtrlCOnTheTerminalCancelsEachRunOnce) {
  TSimProcess sims({"--count", "2", "--pace"});
  ASSERT_TRUE(sims.Ready());
  const std::string prefix = sims.Path().substr(0, sims.Path().size() - 1);
  const auto records = TestFolder("bench-cancel-records");
  std::filesystem::remove_all(records);
  // A session of its own stands for the terminal's foreground group.
  TRunningProgram bench({"/usr/bin/setsid", BuiltProgram("cli/zot-update-cli"), "--yes", "--json", "--record",
                         (records / "runs.jsonl").string(), "--port", prefix + "1", "--port", prefix + "2"});
  ASSERT_TRUE(bench.WaitForOutput("\"event\": \"cEV_PROGRESS\"", 60000, 2));
  ASSERT_EQ(kill(-bench.Pid(), SIGINT), 0);
  const auto run = bench.Wait(60);
  EXPECT_EQ(run.Exit, 130);
  EXPECT_EQ(JsonContractProblems(run.Out), "");
  const auto results = OfType(JsonLines(run.Out), "result");
  ASSERT_EQ(results.size(), 2u) << run.Out;
  for (const auto& result : results) {
    EXPECT_EQ(result["error"], 20) << result;
    EXPECT_EQ(result["exit"], 130) << result;
    EXPECT_EQ(result["text"], "Process cancelled!") << result;
  }
  EXPECT_EQ(RecordLines(records / "runs.jsonl").size(), 2u) << "a run left without its record";
  std::filesystem::remove_all(records);
}

// Adapters come and go in a fake sysfs tree; their devices are not there,
// so each run ends with error 10 at once, which is all a station needs.
TEST(Station, UpdatesEachAdapterThatComesAndAgainOnlyAfterAnUnplug) {
  TFakeSysfs sysfs("sysfs-station");
  TRunningProgram station({BuiltProgram("cli/zot-update-cli"), "--watch", "--yes", "--no-record", "--port-filter",
                           "0403:6001"},
                          {"SYSFS_PATH=" + sysfs.Root.string()});
  ASSERT_TRUE(station.WaitForOutput("station: waiting for adapters matching 0403:6001", 5000));
  sysfs.AddAdapter({"ttyUSB0", "1-1.2", "0403", "6001", "FTDI", "FT232R USB UART", "A1"}, "5");
  sysfs.AddAdapter({"ttyUSB1", "1-1.3", "1a86", "7523", "", "USB Serial", ""});  // not the filter's
  const std::string plugged = "station: ttyUSB0 (FT232R USB UART (A1)): plugged in, updating";
  const std::string ended = "station: ttyUSB0: FAILED, error 10, Aborted because serial port \"ttyUSB0\" is not ready! "
                            "Unplug it to run it again.";
  ASSERT_TRUE(station.WaitForOutput(ended, 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(station.TimesPrinted(plugged), 1) << "an adapter still plugged in ran again";

  const auto tty = sysfs.Root / "class/tty/ttyUSB0", away = sysfs.Root / "ttyUSB0-unplugged";
  std::filesystem::rename(tty, away);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  std::filesystem::rename(away, tty);
  ASSERT_TRUE(station.WaitForOutput(ended, 10000, 2));
  EXPECT_EQ(station.TimesPrinted(plugged), 2);

  sysfs.PlugAgain("1-1.2", "6");
  ASSERT_TRUE(station.WaitForOutput(ended, 10000, 3)) << "a pull and plug between two looks went unseen";
  EXPECT_EQ(station.TimesPrinted(plugged), 3);

  station.Signal(SIGINT);
  const auto run = station.Wait(10);
  EXPECT_EQ(run.Exit, 2) << "its runs failed";
  EXPECT_NE(run.Out.find("station: 0 of 3 runs succeeded"), std::string::npos) << run.Out;
  EXPECT_EQ(run.Out.find("ttyUSB1"), std::string::npos) << "an adapter that the filter does not name ran";
}

// With --json each run's result names its adapter by serial number and USB
// path as well as by port, as a production line keeps it.
TEST(Station, JsonResultsNameTheAdapter) {
  TFakeSysfs sysfs("sysfs-station-json");
  TRunningProgram station({BuiltProgram("cli/zot-update-cli"), "--watch", "--yes", "--no-record", "--json", "--tag",
                           "line=3"},
                          {"SYSFS_PATH=" + sysfs.Root.string()});
  ASSERT_TRUE(station.WaitForOutput("\"mode\": \"station\"", 5000));
  sysfs.AddAdapter({"ttyUSB0", "1-1.2", "0403", "6001", "FTDI", "FT232R USB UART", "A1"});
  ASSERT_TRUE(station.WaitForOutput("\"type\": \"result\"", 10000));
  std::filesystem::remove_all(sysfs.Root / "class/tty/ttyUSB0");
  ASSERT_TRUE(station.WaitForOutput("adapter_pulled", 5000));
  station.Signal(SIGINT);
  const auto run = station.Wait(10);
  EXPECT_EQ(JsonContractProblems(run.Out), "");
  const auto tags = nlohmann::json({{"line", "3"}});
  EXPECT_EQ(JsonLines(run.Out).front()["tags"], tags) << run.Out;
  auto results = OfType(JsonLines(run.Out), "result");
  ASSERT_EQ(results.size(), 1u) << run.Out;
  EXPECT_EQ(results[0]["tags"], tags) << "the station's tags go with each run";
  EXPECT_EQ(results[0]["outcome"], "failed") << results[0];
  EXPECT_EQ(JsonLines(run.Out).back()["outcomes"]["failed"], 1) << run.Out;
  EXPECT_EQ(results[0]["port"], "ttyUSB0");
  EXPECT_EQ(results[0]["adapter"]["serial"], "A1") << results[0];
  EXPECT_EQ(results[0]["adapter"]["usb_path"], "1-1.2") << results[0];
  EXPECT_EQ(results[0]["module_state"], "untouched") << results[0];
  // The adapter's coming and going, each named in full, around its run.
  std::vector<std::string> comings;
  for (const auto& event : OfType(JsonLines(run.Out), "event")) {
    if (event["code"] < 1000) continue;
    comings.push_back(event["event"].get<std::string>() + " " + event["text"].get<std::string>() + " " +
                      event["adapter"]["serial"].get<std::string>() + " " +
                      event["adapter"]["usb_path"].get<std::string>());
  }
  EXPECT_EQ(comings, (std::vector<std::string>{"adapter_plugged ttyUSB0 (FT232R USB UART (A1)): plugged in A1 1-1.2",
                                               "adapter_pulled ttyUSB0 (FT232R USB UART (A1)): pulled out A1 1-1.2"}))
      << run.Out;
}

// A station that only reads says so of each adapter: it writes nothing.
TEST(Station, OnlyReadingIsNotCalledUpdating) {
  TFakeSysfs sysfs("sysfs-station-read");
  TRunningProgram station({BuiltProgram("cli/zot-update-cli"), "--watch", "--yes", "--no-record", "--read-info-only"},
                          {"SYSFS_PATH=" + sysfs.Root.string()});
  ASSERT_TRUE(station.WaitForOutput("station: waiting for adapters", 5000));
  sysfs.AddAdapter({"ttyUSB0", "1-1.2", "0403", "6001", "FTDI", "FT232R USB UART", "A1"});
  ASSERT_TRUE(station.WaitForOutput("Unplug it to run it again.", 10000));
  station.Signal(SIGINT);
  const auto run = station.Wait(10);
  EXPECT_NE(run.Out.find("station: ttyUSB0 (FT232R USB UART (A1)): plugged in, reading\n"), std::string::npos)
      << run.Out;
  EXPECT_EQ(run.Out.find("updating"), std::string::npos) << run.Out;
  EXPECT_NE(run.Out.find("station: 0 of 1 runs succeeded: 1 failed\n"), std::string::npos) << run.Out;
}

// A run that cannot start (no descriptors to spare for its pipes) is that
// adapter's failure, with a result of its own; the station goes on and ends
// with its summary.
TEST(Station, ARunThatCannotStartIsReportedAndTheStationGoesOn) {
  TFakeSysfs sysfs("sysfs-station-nofiles");
  // Descriptors that the test runner left open would take the few there are.
  TRunningProgram station({"/bin/sh", "-c", "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n 6 && exec \"$0\" \"$@\"",
                           BuiltProgram("cli/zot-update-cli"),
                           "--watch", "--yes", "--no-record", "--json"},
                          {"SYSFS_PATH=" + sysfs.Root.string()});
  if (!station.WaitForOutput("station: waiting for adapters", 5000)) {
    const auto run = station.Wait(1);
    FAIL() << run.Out << run.Err;
  }
  sysfs.AddAdapter({"ttyUSB0", "1-1.2", "0403", "6001", "FTDI", "FT232R USB UART", "A1"});
  ASSERT_TRUE(station.WaitForOutput("Too many open files. Unplug it to run it again.", 10000));
  station.Signal(SIGINT);
  const auto run = station.Wait(10);
  EXPECT_EQ(run.Signal, 0);
  EXPECT_EQ(run.Exit, 2);
  EXPECT_NE(run.Err.find("station: 0 of 1 runs succeeded"), std::string::npos) << run.Err;
  EXPECT_EQ(JsonContractProblems(run.Out), "");
  const auto results = OfType(JsonLines(run.Out), "result");
  ASSERT_EQ(results.size(), 1u) << run.Out;
  EXPECT_EQ(results[0]["port"], "ttyUSB0");
  EXPECT_NE(results[0]["text"].get<std::string>().find("Too many open files"), std::string::npos) << results[0];
}

// After an upgrade replaced the program file, copies of it would be another
// program: the station takes no new adapter and asks to be started again.
TEST(Station, AReplacedProgramFileStopsNewRunsAndAsksForARestart) {
  TFakeSysfs sysfs("sysfs-station-upgrade");
  const auto folder = TestFolder("station-upgrade");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto program = folder / "zot-update-cli";
  std::filesystem::copy_file(BuiltProgram("cli/zot-update-cli"), program);
  TRunningProgram station({program.string(), "--watch", "--yes", "--no-record"}, {"SYSFS_PATH=" + sysfs.Root.string()});
  ASSERT_TRUE(station.WaitForOutput("station: waiting for adapters", 5000));
  std::filesystem::remove(program);  // as a package upgrade does: a new file under the old name
  std::filesystem::copy_file(BuiltProgram("cli/zot-update-cli"), program);
  sysfs.AddAdapter({"ttyUSB0", "1-1.2", "0403", "6001", "FTDI", "FT232R USB UART", "A1"});
  const auto run = station.Wait(10);
  EXPECT_EQ(run.Signal, 0);
  EXPECT_EQ(run.Exit, 75);
  EXPECT_NE(run.Out.find("this program's file was replaced (an upgrade?): start the station again"), std::string::npos)
      << run.Out;
  EXPECT_EQ(run.Out.find("plugged in, updating"), std::string::npos) << run.Out;
  std::filesystem::remove_all(folder);
}

// What the device calls itself reaches a terminal shown, not obeyed.
TEST(Station, AnAdaptersOwnStringsAreShownEscaped) {
  TFakeSysfs sysfs("sysfs-station-strings");
  TRunningProgram station({BuiltProgram("cli/zot-update-cli"), "--watch", "--yes", "--no-record"},
                          {"SYSFS_PATH=" + sysfs.Root.string()});
  ASSERT_TRUE(station.WaitForOutput("station: waiting for adapters", 5000));
  sysfs.AddAdapter({"ttyUSB0", "1-1.2", "0403", "6001", "FTDI", "UART\x1B[2J\xC2\x9B" "31m\xE2\x80\xAE" "cba", "A1"});
  ASSERT_TRUE(station.WaitForOutput("Unplug it to run it again.", 10000));
  station.Signal(SIGINT);
  const auto run = station.Wait(10);
  EXPECT_NE(run.Out.find(R"(ttyUSB0 (UART\x1B[2J\u009B31m\u202Ecba (A1)): plugged in)"), std::string::npos) << run.Out;
  for (const char* raw : {"\x1B", "\xC2\x9B", "\xE2\x80\xAE"})
    EXPECT_EQ(run.Out.find(raw), std::string::npos) << "a raw control reached the terminal";
}

// On a terminal the live table is redrawn in place; what a run says beside
// its report lines (here: that it could not be recorded) still shows.
TEST(Bench, OnATerminalEveryOtherLineOfARunIsShown) {
  const auto folder = TestFolder("bench-notes");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const auto fifo = folder / "runs.jsonl";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string command = BuiltProgram("cli/zot-update-cli") + " --yes --record " + fifo.string() +
                        " --port /dev/zot-no-such-port1 --port /dev/zot-no-such-port2";
  const auto run = RunProgram({"/usr/bin/script", "-qefc", command, "/dev/null"}, 30);
  EXPECT_EQ(run.Exit, 2) << run.Out;
  int notes = 0;
  for (auto at = run.Out.find("the run was not recorded"); at != std::string::npos;
       at = run.Out.find("the run was not recorded", at + 1))
    ++notes;
  EXPECT_EQ(notes, 2) << run.Out;
  std::filesystem::remove_all(folder);
}

// Port names that a careless reader would break: a tab, and one of 40 KB.
// Both reach the summary whole, in JSON and in the table of a pipe.
TEST(Bench, PortNamesWithATabOrOf40KBStayWhole) {
  const std::string tab = "/dev/zot-no\tsuch-port", huge = "/dev/" + std::string(40000, 'x');
  const std::vector<std::string> ports{"--port", tab, "--port", huge};
  std::vector<std::string> args{BuiltProgram("cli/zot-update-cli"), "--yes", "--no-record", "--json"};
  args.insert(args.end(), ports.begin(), ports.end());
  const auto json = RunProgram(args, 60);
  EXPECT_EQ(json.Exit, 2) << json.Err.substr(0, 2000);
  EXPECT_EQ(JsonContractProblems(json.Out), "");
  const auto summary = JsonLines(json.Out).back();
  EXPECT_EQ(summary["failed"], nlohmann::json::array({tab, huge}));
  EXPECT_EQ(OfType(JsonLines(json.Out), "result").size(), 2u);

  args.erase(args.begin() + 3);  // no --json: the table
  const auto table = RunProgram(args, 60);
  EXPECT_EQ(table.Exit, 2);
  // A pipe gets the names whole, the tab shown, not obeyed.
  int rows = 0;
  for (const auto& line : table.OutLines())
    rows += (line.rfind("/dev/zot-no\\x09such-port ", 0) == 0 || line.rfind(huge + "  ", 0) == 0) &&
            line.find("FAILED  10") != std::string::npos;
  EXPECT_EQ(rows, 2) << table.Out.substr(0, 2000);
  EXPECT_NE(table.Out.find("0 of 2 ports succeeded: 2 failed"), std::string::npos);
  EXPECT_NE(table.Out.find("zot-update-cli --port $'/dev/zot-no\\x09such-port' --port " + huge + " --yes"),
            std::string::npos);
}

struct TTerminalRun {
  int Exit;
  std::string Raw;                  // every byte written to the terminal
  std::vector<std::string> Screen;  // what it shows at the end
};

// Keys typed once the program has written a text.
struct TTypedOn {
  std::string Text, Keys;
};

// The CLI on a pseudo-terminal of that width, optionally made narrower
// while it runs.
TTerminalRun OnTerminal(int columns, const std::vector<std::string>& cliArgs, const std::vector<std::string>& env,
                        std::optional<std::pair<int, int>> resizeAfterSecondsTo = std::nullopt,
                        const std::optional<TTypedOn>& typed = std::nullopt) {
  const auto folder = TestFolder("bench-terminal");
  std::filesystem::create_directories(folder);
  const auto raw = folder / "raw";
  std::vector<std::string> args{"/usr/bin/python3", ZOT_SOURCE_DIR "/tests/support/terminal_screen.py",
                                std::to_string(columns), "60", raw.string()};
  if (resizeAfterSecondsTo)
    args.insert(args.end(), {std::to_string(resizeAfterSecondsTo->first), std::to_string(resizeAfterSecondsTo->second)});
  if (typed) args.insert(args.end(), {"--type-on", typed->Text, typed->Keys});
  args.insert(args.end(), {"--", BuiltProgram("cli/zot-update-cli"), "--no-record"});
  args.insert(args.end(), cliArgs.begin(), cliArgs.end());
  const auto run = RunProgram(args, 120, env);
  TTerminalRun result{run.Exit, "", run.OutLines()};
  std::ifstream in(raw, std::ios::binary);
  result.Raw.assign(std::istreambuf_iterator<char>(in), {});
  std::filesystem::remove_all(folder);
  return result;
}

// The widest line written, in columns: control sequences take none, a
// carriage return starts the line again.
std::size_t WidestLine(const std::string& raw) {
  std::size_t widest = 0, column = 0;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const auto c = static_cast<unsigned char>(raw[i]);
    if (c == 0x1B && i + 1 < raw.size() && raw[i + 1] == '[') {
      for (i += 2; i < raw.size() && !(raw[i] >= 0x40 && raw[i] <= 0x7E); ++i) {}
    } else if (c == '\r' || c == '\n') {
      column = 0;
    } else if ((c & 0xC0) != 0x80) {
      widest = std::max(widest, ++column);
    }
  }
  return widest;
}

// Runs that end at once: each port is a long name of nothing.
const std::string cMissingPort = "/dev/zot-a-port-with-a-rather-long-name-that-is-not-there-";
const std::vector<std::string> cTwoMissingPorts{"--yes", "--port", cMissingPort + "1", "--port", cMissingPort + "2"};

// The question about stored measurements, answered on the terminal: only
// yes goes on (here to a port that is not there); no, or just Enter, ends
// it before anything is sent, with a status of its own.
TEST(Cli, OnATerminalOnlyYesToTheQuestionGoesOn) {
  const struct {
    const char* Keys;
    int Exit;
    const char* Shown;
  } cases[] = {
      {"n\r", 3, "not started, as you answered: nothing was sent"},
      {"\r", 3, "not started, as you answered: nothing was sent"},
      {"y\r", 10, "is not ready"},
  };
  for (const auto& c : cases) {
    const auto run = OnTerminal(100, {"--port", cMissingPort + "1"}, {}, std::nullopt, TTypedOn{"[y/N] ", c.Keys});
    EXPECT_EQ(run.Exit, c.Exit) << c.Keys;
    EXPECT_NE(run.Raw.find("Do you really continue without saving ? [y/N] "), std::string::npos);
    EXPECT_NE(run.Raw.find(c.Shown), std::string::npos) << run.Raw;
  }
}

// A logger that keeps silent is tried again: the status line says which
// attempt this is, as the window's bar does, so that the run does not look
// stuck.
TEST(Cli, OnATerminalASilentLoggerShowsTheAttempt) {
  TSimProcess sim({"--fault", "silent"});
  ASSERT_TRUE(sim.Ready());
  const auto run = OnTerminal(100, {"--yes", "--max-repeats", "1", "--port", sim.Path()}, {});
  EXPECT_EQ(run.Exit, 30);
  EXPECT_NE(run.Raw.find("The logger does not answer: attempt 2"), std::string::npos) << run.Raw;
  // With --json on the same terminal there is no status line to mix with it.
  const auto json = OnTerminal(100, {"--yes", "--json", "--max-repeats", "1", "--port", sim.Path()}, {});
  EXPECT_EQ(json.Exit, 30);
  EXPECT_NE(json.Raw.find("\"cEV_REPEAT\""), std::string::npos) << json.Raw;
  EXPECT_EQ(json.Raw.find("The logger does not answer: attempt"), std::string::npos) << json.Raw;
}

// One run on a terminal shows what the window's bar shows: the pace of the
// writing beside the percentage, then the module's restart counted down.
TEST(Cli, OnATerminalTheBarShowsThePaceAndTheRestartCountdown) {
  TSimProcess sim({});
  ASSERT_TRUE(sim.Ready());
  const auto run = OnTerminal(100, {"--yes", "--port", sim.Path()}, {});
  EXPECT_EQ(run.Exit, 0);
  EXPECT_TRUE(std::regex_search(run.Raw, std::regex(R"(\] \d+%  \d+:\d\d left, [0-9.]+ kB/s)"))) << run.Raw.substr(0, 3000);
  EXPECT_NE(run.Raw.find("The module restarts: 2"), std::string::npos);
}

// The bench's live table shows the time left and what the run does, in
// the program's words (the bootloader's own line is the report's), and
// counts each module's restart down as well, not "99% 0:00 left" for its
// whole wait.
TEST(Bench, OnATerminalTheTableShowsTheTimeLeftAndCountsTheRestartDown) {
  TSimProcess sims({"--count", "2"});
  ASSERT_TRUE(sims.Ready());
  const std::string prefix = sims.Path().substr(0, sims.Path().size() - 1);
  const auto run = OnTerminal(120, {"--yes", "--port", prefix + "1", "--port", prefix + "2"}, {"TERM=xterm"});
  EXPECT_EQ(run.Exit, 0);
  EXPECT_TRUE(std::regex_search(run.Raw, std::regex(R"(\] [1-9]\d%  \d+:\d\d left  Update WLAN LM-153 V1\.10)")))
      << run.Raw.substr(0, 3000);
  EXPECT_EQ(run.Raw.find("NINA-BL"), std::string::npos) << run.Raw.substr(0, 3000);
  EXPECT_TRUE(std::regex_search(run.Raw, std::regex(R"(\] 99%  The module restarts: 1\d s)"))) << run.Raw.substr(0, 3000);
}

// A station on a terminal draws its runs as bench mode does; its own lines
// and each result are written above the table once and stay, the runs'
// report lines are not written as lines, and no row of an ended run is left.
TEST(Station, OnATerminalItsLinesStayAboveTheTable) {
  TFakeSysfs sysfs("sysfs-station-terminal");
  sysfs.AddAdapter({"ttyUSB0", "1-1.2", "0403", "6001", "FTDI", "FT232R USB UART", "A1"});
  const auto run = OnTerminal(200, {"--yes", "--watch", "--port-filter", "0403:6001"},
                              {"TERM=xterm", "SYSFS_PATH=" + sysfs.Root.string()}, std::nullopt,
                              TTypedOn{"Unplug it to run it again.", "\x03"});
  EXPECT_EQ(run.Exit, 2);
  const std::vector<std::string> expected = {
      "station: waiting for adapters matching 0403:6001 (Ctrl-C stops taking new ones, a second one cancels the runs)",
      "station: ttyUSB0 (FT232R USB UART (A1)): plugged in, updating",
      "station: ttyUSB0: FAILED, error 10, Aborted because serial port \"ttyUSB0\" is not ready! Unplug it to run it "
      "again.",
      "station: 0 of 1 runs succeeded: 1 failed"};
  // The terminal echoes the Ctrl-C typed as "^C" wherever the cursor was then.
  std::vector<std::string> shown;
  for (const auto& line : run.Screen) {
    const std::string drawn = std::regex_replace(line, std::regex(R"(\^C)"), "");
    if (!drawn.empty()) shown.push_back(drawn);
  }
  EXPECT_EQ(shown, expected) << run.Raw;
}

// The live table and the summary's table fit the terminal, whatever its
// width; each port's result stands out as a word. (The list of failures and
// the command after it may wrap: they are written once.)
TEST(Bench, TheTableFitsTheTerminal) {
  for (int columns : {60, 80, 200}) {
    const auto run = OnTerminal(columns, cTwoMissingPorts, {"TERM=xterm"});
    EXPECT_EQ(run.Exit, 2) << columns;
    const std::string tables = run.Raw.substr(0, run.Raw.find("Failed:"));
    EXPECT_LT(WidestLine(tables), static_cast<std::size_t>(columns)) << columns << " columns:\n" << run.Raw;
    int failedRows = 0, wholeNames = 0;
    for (const auto& line : run.Screen) {
      failedRows += line.find("FAILED  10") != std::string::npos;
      wholeNames += line.rfind(cMissingPort + "1", 0) == 0;
    }
    EXPECT_EQ(failedRows, 4) << "two live rows and two summary rows at " << columns;
    EXPECT_EQ(wholeNames, columns == 200 ? 2 : 0) << "the names are shortened only where they must be, at " << columns;
  }
}

// Made narrower while the runs go on, the terminal gets the table drawn
// anew at its new width: no row wider than it, no stale copy left.
TEST(Bench, TheTableIsRedrawnAfterAResize) {
  TSimProcess sims({"--count", "2", "--fault", "2:status11@block:5"});
  ASSERT_TRUE(sims.Ready());
  const std::string prefix = sims.Path().substr(0, sims.Path().size() - 1);
  const auto run =
      OnTerminal(120, {"--yes", "--port", prefix + "1", "--port", prefix + "2"}, {"TERM=xterm"}, std::make_pair(3, 60));
  EXPECT_EQ(run.Exit, 2);
  const auto afterResize = run.Raw.find("\033[H\033[2J");
  ASSERT_NE(afterResize, std::string::npos) << "the narrower terminal was not drawn anew";
  const std::string tables = run.Raw.substr(afterResize, run.Raw.find("Failed:") - afterResize);
  EXPECT_LT(WidestLine(tables), 60u) << run.Raw.substr(afterResize);
  // At 60 columns a port's name is shortened in its middle; its end stays.
  for (const char* n : {"1", "2"}) {
    const std::string port = prefix + n, end = port.substr(port.size() - 8);
    int rows = 0;
    for (const auto& line : run.Screen)
      rows += line.find("\xE2\x80\xA6") != std::string::npos && line.find(end) != std::string::npos;
    EXPECT_EQ(rows, 2) << "one live row and one summary row for " << port;
  }
}

// Colour where it is welcome; NO_COLOR keeps the redrawn table without
// colour, a dumb terminal gets no control sequence at all; the words stay.
TEST(Bench, ColourAndControlSequencesOnlyWhereWelcome) {
  const struct {
    std::vector<std::string> Env;
    bool Colour, Sequences;
  } cases[] = {
      {{"TERM=xterm"}, true, true},
      {{"TERM=xterm", "NO_COLOR=1"}, false, true},
      {{"TERM=dumb"}, false, false},
  };
  for (const auto& c : cases) {
    const auto run = OnTerminal(100, cTwoMissingPorts, c.Env);
    EXPECT_EQ(run.Exit, 2);
    EXPECT_EQ(run.Raw.find("\033[1;31mFAILED") != std::string::npos, c.Colour) << c.Env.back();
    EXPECT_EQ(run.Raw.find('\033') != std::string::npos, c.Sequences) << c.Env.back();
    EXPECT_NE(run.Raw.find("FAILED"), std::string::npos);
  }
}

}  // namespace
