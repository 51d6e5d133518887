// Many loggers at once: bench mode with four simulated loggers, the third
// one faulty; station mode with adapters that come and go.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <signal.h>
#include <sys/stat.h>
#include <thread>

#include "tests/support/uFakeSysfs.h"
#include "tests/support/uProcess.h"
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

  // Every event is tagged with its port; then one summary per port, then the total.
  std::map<std::string, int> events, progress;
  const std::regex tagged(R"re(^\{"port": "([^"]+)", "ms": \d+, "event": )re");
  for (const auto& line : run.OutLines()) {
    std::smatch match;
    if (!std::regex_search(line, match, tagged)) continue;
    ++events[match[1]];
    if (line.find("\"cEV_PROGRESS\"") != std::string::npos) ++progress[match[1]];
  }
  ASSERT_EQ(events.size(), 4u) << run.Out;
  EXPECT_EQ(progress[prefix + "1"], 99);
  EXPECT_LT(progress[prefix + "3"], 10) << "the third stopped at its fifth block";
  const auto lines = run.OutLines();
  ASSERT_GE(lines.size(), 5u);
  for (int n = 1; n <= 4; ++n) {
    const std::string summary = lines[lines.size() - 5 + static_cast<std::size_t>(n - 1)];
    EXPECT_EQ(summary.rfind("{\"port\": \"" + prefix + std::to_string(n) + "\", \"result\": ", 0), 0u) << summary;
    EXPECT_NE(summary.find(n == 3 ? R"("result": "error", "error": 103, "exit": 103)" : R"("result": "done", "error": 0)"),
              std::string::npos)
        << summary;
  }
  EXPECT_EQ(lines.back(), R"({"result": "error", "ports": 4, "succeeded": 3, "failed": [")" + prefix +
                              R"(3"], "exit": 2})");
  // Each run left its record in the one file, whole.
  std::ifstream recordFile(records / "runs.jsonl");
  int records_ = 0;
  for (std::string line; std::getline(recordFile, line); ++records_)
    EXPECT_TRUE(line.rfind("{\"start\": ", 0) == 0 && line.back() == '}') << line;
  EXPECT_EQ(records_, 4);
  std::filesystem::remove_all(records);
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
  EXPECT_NE(run.Out.find("0 of 2 ports updated"), std::string::npos) << run.Out;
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
// by how it ended.
TEST(Bench, ARunKilledBeforeItsResultSaysHowItEnded) {
  TSimProcess sims({"--count", "2", "--fault", "1:silent", "--fault", "2:silent"});
  ASSERT_TRUE(sims.Ready());
  const std::string prefix = sims.Path().substr(0, sims.Path().size() - 1);
  TRunningProgram bench({BuiltProgram("cli/zot-update-cli"), "--yes", "--no-record", "--max-repeats", "1", "--port",
                         prefix + "1", "--port", prefix + "2"});
  ASSERT_TRUE(bench.WaitForOutput(prefix + "1: ", 10000));
  int killed = 0;
  for (int pid : ProcessesMentioning(prefix + "1"))
    if (pid != bench.Pid() && kill(pid, SIGKILL) == 0) ++killed;
  ASSERT_EQ(killed, 1);
  const auto run = bench.Wait(60);
  EXPECT_EQ(run.Exit, 2);
  EXPECT_TRUE(std::regex_search(run.Out, std::regex(prefix + "1 +error +1 +ended without a result: killed by a signal")))
      << run.Out;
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
  for (int n = 1; n <= 2; ++n)
    EXPECT_NE(run.Out.find("{\"port\": \"" + prefix + std::to_string(n) +
                           R"(", "result": "error", "error": 20, "exit": 130, "text": "Process cancelled!"})"),
              std::string::npos)
        << run.Out;
  std::ifstream recordFile(records / "runs.jsonl");
  int lines = 0;
  for (std::string line; std::getline(recordFile, line);) ++lines;
  EXPECT_EQ(lines, 2) << "a run left without its record";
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
  sysfs.AddAdapter({"ttyUSB0", "1-1.2", "0403", "6001", "FTDI", "FT232R USB UART", "A1"});
  sysfs.AddAdapter({"ttyUSB1", "1-1.3", "1a86", "7523", "", "USB Serial", ""});  // not the filter's
  const std::string plugged = "station: ttyUSB0 (FT232R USB UART (A1)): plugged in, updating";
  const std::string ended = "error   10     Aborted because serial port \"ttyUSB0\" is not ready!; unplug it to run it again";
  ASSERT_TRUE(station.WaitForOutput(ended, 10000));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_EQ(station.TimesPrinted(plugged), 1) << "an adapter still plugged in ran again";

  const auto tty = sysfs.Root / "class/tty/ttyUSB0", away = sysfs.Root / "ttyUSB0-unplugged";
  std::filesystem::rename(tty, away);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  std::filesystem::rename(away, tty);
  ASSERT_TRUE(station.WaitForOutput(ended, 10000, 2));
  EXPECT_EQ(station.TimesPrinted(plugged), 2);

  station.Signal(SIGINT);
  const auto run = station.Wait(10);
  EXPECT_EQ(run.Exit, 2) << "its runs failed";
  EXPECT_NE(run.Out.find("station: 0 of 2 runs succeeded"), std::string::npos) << run.Out;
  EXPECT_EQ(run.Out.find("ttyUSB1"), std::string::npos) << "an adapter that the filter does not name ran";
}

// A run that cannot start (no descriptors to spare for its pipes) is that
// adapter's failure; the station goes on and ends with its summary.
TEST(Station, ARunThatCannotStartIsReportedAndTheStationGoesOn) {
  TFakeSysfs sysfs("sysfs-station-nofiles");
  // Descriptors that the test runner left open would take the few there are.
  TRunningProgram station({"/bin/sh", "-c", "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; ulimit -n 6 && exec \"$0\" \"$@\"",
                           BuiltProgram("cli/zot-update-cli"),
                           "--watch", "--yes", "--no-record"},
                          {"SYSFS_PATH=" + sysfs.Root.string()});
  if (!station.WaitForOutput("station: waiting for adapters", 5000)) {
    const auto run = station.Wait(1);
    FAIL() << run.Out << run.Err;
  }
  sysfs.AddAdapter({"ttyUSB0", "1-1.2", "0403", "6001", "FTDI", "FT232R USB UART", "A1"});
  ASSERT_TRUE(station.WaitForOutput("Too many open files; unplug it to run it again", 10000));
  station.Signal(SIGINT);
  const auto run = station.Wait(10);
  EXPECT_EQ(run.Signal, 0);
  EXPECT_EQ(run.Exit, 2);
  EXPECT_NE(run.Out.find("station: 0 of 1 runs succeeded"), std::string::npos) << run.Out;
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
  ASSERT_TRUE(station.WaitForOutput("unplug it to run it again", 10000));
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

}  // namespace
