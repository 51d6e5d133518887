// Knowing the port: the CLI's list of adapters from a fake sysfs tree, a
// port chosen by its identity, and the preflight that sends nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <thread>

#include "tests/support/uFakeSysfs.h"
#include "tests/support/uJsonContract.h"
#include "tests/support/uProcess.h"
#include "tests/support/uSimProcess.h"
#include "tests/support/uTestFolder.h"

namespace {

TProcessResult Cli(std::vector<std::string> args, const std::vector<std::string>& env = {}) {
  args.insert(args.begin(), BuiltProgram("cli/zot-update-cli"));
  return RunProgram(args, 30, env);
}

class Adapters : public ::testing::Test {
protected:
  void SetUp() override {
    Sysfs.AddAdapter({"ttyUSB0", "1-1.2", "0403", "6001", "FTDI", "FT232R USB UART", "A1"});
    Sysfs.AddAdapter({"ttyUSB1", "1-1.3", "0403", "6001", "FTDI", "FT232R USB UART", "B2"});
  }
  std::vector<std::string> Env() const { return {"SYSFS_PATH=" + Sysfs.Root.string()}; }
  TFakeSysfs Sysfs{"sysfs-cli"};
};

TEST_F(Adapters, ListedAsATableAndAsJson) {
  const auto table = Cli({"--list-ports"}, Env());
  EXPECT_EQ(table.Exit, 0);
  const auto lines = table.OutLines();
  ASSERT_EQ(lines.size(), 3u) << table.Out;
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("PORT +VID:PID +PRODUCT +SERIAL +USB PATH"))) << lines[0];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex("ttyUSB0 +0403:6001 +FT232R USB UART +A1 +1-1.2"))) << lines[1];
  EXPECT_TRUE(std::regex_match(lines[2], std::regex("ttyUSB1 +0403:6001 +FT232R USB UART +B2 +1-1.3"))) << lines[2];

  const auto json = Cli({"--list-ports", "--json"}, Env());
  EXPECT_EQ(json.Exit, 0);
  EXPECT_EQ(JsonContractProblems(json.Out), "");
  const auto ports = JsonLines(json.Out).at(0)["ports"];
  ASSERT_EQ(ports.size(), 2u) << json.Out;
  EXPECT_EQ(ports[0], nlohmann::json({{"name", "ttyUSB0"}, {"vid", "0403"}, {"pid", "6001"}, {"manufacturer", "FTDI"},
                                      {"product", "FT232R USB UART"}, {"serial", "A1"}, {"usb_path", "1-1.2"},
                                      {"driver", "ftdi_sio"}}));
  EXPECT_EQ(ports[1]["serial"], "B2");

  // The names alone, for scripts and the shell's completion.
  EXPECT_EQ(Cli({"-q", "--list-ports"}, Env()).Out, "ttyUSB0\nttyUSB1\n");
}

// The completion scripts that the package installs load in bash and zsh;
// bash's offers the options, and the ports that are there.
TEST_F(Adapters, ShellCompletionOffersOptionsAndPorts) {
  const std::string program = BuiltProgram("cli/zot-update-cli");
  const auto bash = [&](const std::string& words, int current) {
    return RunProgram({"/bin/bash", "-c",
                       "source <(\"$0\" --completion bash) && COMP_WORDS=(" + words + ") && COMP_CWORD=" +
                           std::to_string(current) + " && _zot_update_cli && echo \"${COMPREPLY[*]}\"",
                       program},
                      30, Env());
  };
  EXPECT_EQ(bash("\"$0\" --p", 1).Out, "--port --port-filter\n");
  EXPECT_EQ(bash("\"$0\" -", 1).Out.substr(0, 10), "-p --port ");
  // Ports by name and the ways to name one; the shell splits words at '='
  // and ':', as it does for --port=... and serial:...
  EXPECT_EQ(bash("\"$0\" -y -p ''", 3).Out, "ttyUSB0 ttyUSB1 auto serial: usb: rfc2217://\n");
  EXPECT_EQ(bash("\"$0\" --port = tty", 3).Out, "ttyUSB0 ttyUSB1\n");
  EXPECT_EQ(bash("\"$0\" -p ser", 2).Out, "serial:\n");
  EXPECT_EQ(bash("\"$0\" --port = rfc2217 : /", 5).Out, "//\n") << "the reply goes on from the last ':'";
  EXPECT_EQ(bash("\"$0\" --completion ''", 2).Out, "bash zsh\n");
  EXPECT_EQ(bash("\"$0\" --completion = z", 3).Out, "zsh\n");

  const auto zsh = RunProgram({"/usr/bin/zsh", "-f", "-c",
                               "autoload -Uz compinit && compinit -u -D && source <(\"$0\" --completion zsh) && "
                               "print -r -- ${_comps[zot-update-cli]}",
                               program},
                              30);
  EXPECT_EQ(zsh.Exit, 0) << zsh.Err;
  EXPECT_EQ(zsh.Out, "_zot-update-cli\n") << zsh.Err;
}

TEST_F(Adapters, NoneFoundSaysWhereItLooked) {
  const TFakeSysfs empty("sysfs-none");
  const auto run = Cli({"--list-ports"}, {"SYSFS_PATH=" + empty.Root.string()});
  EXPECT_EQ(run.Exit, 0);
  EXPECT_EQ(run.Out, "no USB serial ports found (looked in " + (empty.Root / "class" / "tty").string() + ")\n");
  const auto json = Cli({"--list-ports", "--json"}, {"SYSFS_PATH=" + empty.Root.string()});
  EXPECT_EQ(JsonContractProblems(json.Out), "");
  EXPECT_EQ(JsonLines(json.Out).at(0)["ports"], nlohmann::json::array());
}

// The fake adapters have no device in /dev: the preflight shows which one
// was chosen.
TEST_F(Adapters, APortIsChosenByItsIdentity) {
  for (const auto& [choice, device] : {std::pair{"serial:B2", "/dev/ttyUSB1"}, {"usb:1-1.2", "/dev/ttyUSB0"}}) {
    const auto run = Cli({"--check", "--port", choice}, Env());
    EXPECT_EQ(run.Exit, 80) << choice;
    EXPECT_NE(run.Out.find("There is no device " + std::string(device)), std::string::npos) << run.Out;
  }
  const auto two = Cli({"--port", "auto", "--yes"}, Env());
  EXPECT_EQ(two.Exit, 64);
  EXPECT_NE(two.Err.find("more than one port matches"), std::string::npos) << two.Err;
  EXPECT_NE(two.Err.find("ttyUSB0  0403:6001  FT232R USB UART  serial A1  usb 1-1.2"), std::string::npos) << two.Err;
  EXPECT_NE(two.Err.find("ttyUSB1  0403:6001  FT232R USB UART  serial B2  usb 1-1.3"), std::string::npos) << two.Err;
}

TEST_F(Adapters, ARunsRecordNamesItsAdapter) {
  const auto records = TestFolder("records-adapter");
  std::filesystem::remove_all(records);
  const auto run = Cli({"--port", "serial:B2", "--yes", "--record", (records / "runs.jsonl").string()}, Env());
  EXPECT_EQ(run.Exit, 10) << "the fake adapter has no device";
  std::ifstream file(records / "runs.jsonl");
  std::string record;
  std::getline(file, record);
  EXPECT_NE(record.find(R"("port": "ttyUSB1", "adapter": {"name": "ttyUSB1", "vid": "0403", "pid": "6001", )"
                        R"("manufacturer": "FTDI", "product": "FT232R USB UART", "serial": "B2", "usb_path": "1-1.3")"),
            std::string::npos)
      << record;
  // The failure says where its report is; the report's head names the adapter.
  const std::string told = "The run's report, for support: ";
  const auto at = run.Out.find(told);
  ASSERT_NE(at, std::string::npos) << run.Out;
  const std::string path = run.Out.substr(at + told.size(), run.Out.find('\n', at) - at - told.size());
  std::ifstream report(path);
  const std::string head{std::istreambuf_iterator<char>(report), std::istreambuf_iterator<char>()};
  EXPECT_NE(head.find("\nAdapter: 0403:6001 FTDI FT232R USB UART, serial B2, USB path 1-1.3\n"), std::string::npos)
      << path << ":\n" << head;
  std::filesystem::remove_all(records);
}

// Each cause that the preflight finds on a real line: its line and status.
TEST(Preflight, EachCauseItsLineAndExitStatus) {
  TSimProcess sim({});
  ASSERT_TRUE(sim.Ready());
  const std::string device = std::filesystem::canonical(sim.Path()).string();
  struct TCase {
    const char* Name;
    std::vector<std::string> Prefix;  // what runs the CLI
    std::string Port;
    int Exit;
    std::string Line;  // a part of the line that tells
  };
  std::vector<TCase> cases = {
      {"the simulator's own line is no holder", {}, sim.Path(), 0, "holders   ok"},
      {"missing", {}, "/nonexistent/ttyUSB9", 80, "port      problem  There is no device /nonexistent/ttyUSB9"},
      // Devices and files that are no serial line; nobody who holds them is a holder of a port.
      {"/dev/null", {}, "/dev/null", 80, "port      problem  /dev/null is not a serial line"},
      {"/dev/zero", {}, "/dev/zero", 80, "port      problem  /dev/zero is not a serial line"},
      {"a regular file", {}, "/etc/passwd", 80, "port      problem  /etc/passwd is not a serial line"},
      {"this program's own terminal", {}, "/dev/tty", 80, "port      problem  /dev/tty is this program's own terminal"},
  };
  // Root may open anything: the user without access is played by nobody.
  if (geteuid() == 0)
    cases.push_back({"no access", {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}, device, 81,
                     "access    problem  Permission denied on " + device});
  for (const auto& c : cases) {
    std::vector<std::string> args = c.Prefix;
    args.insert(args.end(), {BuiltProgram("cli/zot-update-cli"), "--check", "--port", c.Port});
    const auto run = RunProgram(args, 30);
    EXPECT_EQ(run.Exit, c.Exit) << c.Name << "\n" << run.Out << run.Err;
    EXPECT_NE(run.Out.find(c.Line), std::string::npos) << c.Name << "\n" << run.Out;
    EXPECT_NE(run.Out.find("firmware  ok"), std::string::npos) << c.Name << "\n" << run.Out;
    if (c.Exit == 80) {
      EXPECT_NE(run.Out.find("holders   skipped"), std::string::npos) << c.Name << "\n" << run.Out;
    }
    EXPECT_LT(run.WallSeconds, 3.0) << c.Name;  // it answers at once, not after a wait on the line
  }

  TRunningProgram holder({"/bin/sh", "-c", "exec sleep 30 <> " + device});
  ASSERT_TRUE(std::filesystem::exists("/proc/" + std::to_string(holder.Pid())));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the shell has become sleep
  const auto held = Cli({"--check", "--port", sim.Path(), "--json"});
  EXPECT_EQ(held.Exit, 82) << held.Out;
  EXPECT_EQ(JsonContractProblems(held.Out), "");
  const auto check = JsonLines(held.Out).at(0);
  EXPECT_EQ(check["checks"][2]["check"], "holders");
  EXPECT_EQ(check["checks"][2]["state"], "problem");
  EXPECT_EQ(check["checks"][2]["text"].get<std::string>().rfind(sim.Path() + " is open in sleep (pid " +
                                                               std::to_string(holder.Pid()) + ")", 0),
            0u)
      << held.Out;
  EXPECT_EQ(check["exit"], 82);
}

}  // namespace
