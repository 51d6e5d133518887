// Updates through a real network serial server: ser2net serving the
// simulated logger's pseudo-terminal with RFC 2217, on the loopback, now and
// then behind a proxy that delays each direction as a long link does.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "tests/support/uJsonContract.h"
#include "tests/support/uNetworkServer.h"
#include "tests/support/uProcess.h"
#include "tests/support/uSimProcess.h"
#include "tests/support/uTestFolder.h"

namespace {

std::vector<std::string> Cli(const std::string& port, std::vector<std::string> extra = {}) {
  std::vector<std::string> args{BuiltProgram("cli/zot-update-cli"), "--port", port, "--yes"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

class NetworkPort : public ::testing::Test {
protected:
  void Serve(const std::vector<std::string>& simOptions = {}, int maxConnections = 1, bool everyAddress = false) {
    FSim.emplace(simOptions);
    ASSERT_TRUE(FSim->Ready());
    FServer.emplace(FSim->Path(), maxConnections, everyAddress);
    ASSERT_TRUE(FServer->Ready()) << "ser2net did not start";
  }

  std::optional<TSimProcess> FSim;
  std::optional<TSer2net> FServer;
};

struct TLink {
  const char* Name;
  int DelayMs;  // each way; 0: straight to the server
  bool Sredird = false;  // the server: sredird, else ser2net
};

void PrintTo(const TLink& link, std::ostream* os) { *os << link.Name; }

class NetworkLinks : public NetworkPort, public ::testing::WithParamInterface<TLink> {};

TEST_P(NetworkLinks, AWholeUpdateWithTheUrlInItsRecord) {
  std::optional<TSredird> sredird;
  if (GetParam().Sredird) {
    FSim.emplace(std::vector<std::string>{});
    ASSERT_TRUE(FSim->Ready());
    sredird.emplace(FSim->Path());
    ASSERT_TRUE(sredird->Ready()) << "sredird did not start";
  } else {
    ASSERT_NO_FATAL_FAILURE(Serve());
  }
  std::optional<TDelayProxy> proxy;
  if (GetParam().DelayMs > 0) {
    proxy.emplace(FServer->Port(), GetParam().DelayMs);
    ASSERT_TRUE(proxy->Ready());
  }
  const std::string url = proxy ? proxy->Url() : sredird ? sredird->Url() : FServer->Url();
  const auto folder = TestFolder("network-record");
  std::filesystem::create_directories(folder);
  const auto run = RunProgram(Cli(url, {"--json", "--trace", "--record", (folder / "runs.jsonl").string()}), 180);
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(JsonContractProblems(run.Out), "");
  const auto objects = JsonLines(run.Out);
  ASSERT_FALSE(objects.empty());
  EXPECT_EQ(objects.front()["port"], url);
  EXPECT_EQ(objects.back()["text"], "Update WLAN LM-153 V1.10 succesfully completed.");
  // One baud-rate request per rate the run needs: the logger's, the
  // bootloader's, the logger's again.
  EXPECT_EQ(Count(run.Err, " open " + url + " at "), 3u) << run.Err;
  std::ifstream record(folder / "runs.jsonl");
  std::stringstream text;
  text << record.rdbuf();
  EXPECT_NE(text.str().find("\"port\": \"" + url + "\""), std::string::npos) << text.str();
  std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Ser2net, NetworkLinks,
                         ::testing::Values(TLink{"Direct", 0}, TLink{"Delayed25msEachWay", 25}),
                         [](const auto& info) { return std::string(info.param.Name); });
// sredird answers the baud rate with eight bytes and polls the modem lines.
INSTANTIATE_TEST_SUITE_P(Sredird, NetworkLinks, ::testing::Values(TLink{"UnderSocat", 0, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(NetworkPort, BenchModeTakesNetworkAndLocalPortsTogether) {
  ASSERT_NO_FATAL_FAILURE(Serve());
  TSimProcess local({});
  ASSERT_TRUE(local.Ready());
  const auto run = RunProgram({BuiltProgram("cli/zot-update-cli"), "--yes", "--json", "--no-record", "--port",
                               FServer->Url(), "--port", local.Path()},
                              180);
  EXPECT_EQ(run.Exit, 0) << run.Err;
  EXPECT_EQ(JsonContractProblems(run.Out), "");
  const auto objects = JsonLines(run.Out);
  ASSERT_FALSE(objects.empty());
  EXPECT_EQ(objects.back()["type"], "summary");
  EXPECT_EQ(objects.back()["succeeded"], 2);
}

TEST_F(NetworkPort, AServerGoneMidFlashIsAVanishedLineWithinThreeSeconds) {
  ASSERT_NO_FATAL_FAILURE(Serve({"--pace"}));
  TRunningProgram cli(Cli(FServer->Url(), {"--json"}));
  ASSERT_TRUE(cli.WaitForOutput("Progress 5%", 120000));
  const auto killed = std::chrono::steady_clock::now();
  FServer->Kill();
  const auto run = cli.Wait(60);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - killed;
  EXPECT_EQ(run.Exit, 11) << run.Err;
  EXPECT_LT(took.count(), 3.0);
  EXPECT_EQ(JsonContractProblems(run.Out), "");
  EXPECT_EQ(Count(run.Out, "\"type\": \"result\""), 1u) << run.Out;
}

// A port nobody serves, a server that says no, a server whose port another
// client holds: each is a port that is not ready, with the words of whoever
// said no.
TEST_F(NetworkPort, RefusalsEndWith10AndTheRefusersWords) {
  ASSERT_NO_FATAL_FAILURE(Serve());
  const auto nobody = RunProgram(Cli("rfc2217://127.0.0.1:" + std::to_string(FreeLoopbackPort()), {"-q"}), 30);
  EXPECT_EQ(nobody.Exit, 10);
  EXPECT_NE(nobody.Out.find("refused the connection: no server listens there"), std::string::npos) << nobody.Out;

  {
    // What ser2net answers a connection to a port in use, then a close.
    const std::string port = std::to_string(FreeLoopbackPort());
    TRunningProgram refuser({"/usr/bin/python3", "-c",
                             "import socket, sys\n"
                             "server = socket.create_server(('127.0.0.1', int(sys.argv[1])))\n"
                             "print('listening', flush=True)\n"
                             "client, _ = server.accept()\n"
                             "client.sendall(b'Port already in use\\r\\n')\n"
                             "client.shutdown(socket.SHUT_WR)\n"
                             "while client.recv(4096): pass\n",
                             port});
    ASSERT_TRUE(refuser.WaitForOutput("listening", 10000));
    const auto said = RunProgram(Cli("rfc2217://127.0.0.1:" + port, {"-q"}), 30);
    EXPECT_EQ(said.Exit, 10);
    EXPECT_NE(said.Out.find("says: Port already in use"), std::string::npos) << said.Out;
  }

  {
    TRunningProgram other({"/usr/bin/python3", "-c",
                           "import socket, sys, time\n"
                           "s = socket.create_connection(('127.0.0.1', int(sys.argv[1])))\n"
                           "print('connected', flush=True)\n"
                           "time.sleep(60)\n",
                           std::to_string(FServer->Port())});
    ASSERT_TRUE(other.WaitForOutput("connected", 10000));
    // ser2net frees a refused connection right after queueing its words, so
    // under load they may not go out: the close alone must be refusal enough.
    const auto busy = RunProgram(Cli(FServer->Url(), {"-q"}), 30);
    EXPECT_EQ(busy.Exit, 10);
    const std::string at = "127.0.0.1:" + std::to_string(FServer->Port());
    EXPECT_TRUE(busy.Out.find(at + " says: Port already in use") != std::string::npos ||
                busy.Out.find(at + " closed the connection") != std::string::npos)
        << busy.Out;
  }
}

// One server on every address, which takes two clients: a second update
// under another address of the loopback meets the first's claim, is told
// who holds it, and sends the server nothing; so is a check. The first
// goes on unharmed.
TEST_F(NetworkPort, ASecondUpdateUnderAnotherLoopbackAddressIsRefusedNamingTheFirst) {
  ASSERT_NO_FATAL_FAILURE(Serve({}, 2, true));
  const std::string port = std::to_string(FServer->Port());
  TRunningProgram first(Cli("rfc2217://127.0.0.1:" + port, {"--no-record"}));
  ASSERT_TRUE(first.WaitForOutput("-> Class 26135", 30000));
  const passwd* user = getpwuid(getuid());
  ASSERT_TRUE(user);
  const std::string holder =
      "zot-update-cli (pid " + std::to_string(first.Pid()) + "), run by user " + std::string(user->pw_name);
  const auto second = RunProgram(Cli("rfc2217://[::1]:" + port, {"-q", "--no-record"}), 30);
  EXPECT_EQ(second.Exit, 10) << second.Out << second.Err;
  EXPECT_NE(second.Out.find(holder), std::string::npos) << second.Out;
  const auto check =
      RunProgram({BuiltProgram("cli/zot-update-cli"), "--check", "--port", "rfc2217://127.0.0.2:" + port}, 30);
  EXPECT_EQ(check.Exit, 82) << check.Out << check.Err;
  EXPECT_NE(check.Out.find(holder), std::string::npos) << check.Out;
  const auto ended = first.Wait(180);
  EXPECT_EQ(ended.Exit, 0) << ended.Out << ended.Err;
}

TEST_F(NetworkPort, CheckNegotiatesAndSendsTheLoggerNothing) {
  ASSERT_NO_FATAL_FAILURE(Serve());
  const auto check = RunProgram({BuiltProgram("cli/zot-update-cli"), "--check", "--port", FServer->Url()}, 30);
  EXPECT_EQ(check.Exit, 0) << check.Out << check.Err;
  EXPECT_NE(check.Out.find("its serial port runs at 9600 baud; nothing was changed"), std::string::npos) << check.Out;
  EXPECT_EQ(FServer->WrittenToDevice(), "");
  const auto refused =
      RunProgram({BuiltProgram("cli/zot-update-cli"), "--check", "--port",
                  "rfc2217://127.0.0.1:" + std::to_string(FreeLoopbackPort())}, 30);
  EXPECT_EQ(refused.Exit, 80) << refused.Out;
}

// A server that takes a second client: a check while this machine's run
// writes the module looks at the run's claim and stops there, and the run
// goes on unharmed.
TEST_F(NetworkPort, ACheckDuringARunLeavesTheRunsLineAlone) {
  ASSERT_NO_FATAL_FAILURE(Serve({"--pace"}, 2));
  TRunningProgram run(Cli(FServer->Url(), {"--json", "--no-record"}));
  ASSERT_TRUE(run.WaitForOutput("Progress 5%", 120000));
  // Another spelling of the same server meets the same claim.
  const std::string otherSpelling = "rfc2217://localhost:" + std::to_string(FServer->Port());
  const auto check = RunProgram({BuiltProgram("cli/zot-update-cli"), "--check", "--port", otherSpelling}, 30);
  EXPECT_EQ(check.Exit, 82) << check.Out << check.Err;
  EXPECT_NE(check.Out.find("nothing was sent to its server"), std::string::npos) << check.Out;
  const auto ended = run.Wait(240);
  EXPECT_EQ(ended.Exit, 0) << ended.Err;
}

// Habits of real servers, one at a time, in a server of the tests' own
// (tests/support/rfc2217_quirks.py): what the meaning of is plain is taken,
// what is not is refused with what the server did.
struct TQuirk {
  const char* Name;
  int Exit;
  const char* Said;  // a part of the run's output
};

void PrintTo(const TQuirk& quirk, std::ostream* os) { *os << quirk.Name; }

class ServerQuirks : public ::testing::TestWithParam<TQuirk> {};

TEST_P(ServerQuirks, AreTakenWhereTheirMeaningIsPlain) {
  const TQuirk& c = GetParam();
  TSimProcess sim({});
  ASSERT_TRUE(sim.Ready());
  const std::string port = std::to_string(FreeLoopbackPort());
  TRunningProgram server({"/usr/bin/python3", std::string(ZOT_SOURCE_DIR) + "/tests/support/rfc2217_quirks.py", port,
                          sim.Path(), c.Name});
  ASSERT_TRUE(server.WaitForOutput("ready", 10000)) << server.Printed();
  const auto run = RunProgram(Cli("rfc2217://127.0.0.1:" + port, {"--no-record"}), 180);
  EXPECT_EQ(run.Exit, c.Exit) << run.Out << run.Err << server.Printed();
  EXPECT_NE(run.Out.find(c.Said), std::string::npos) << run.Out;
}

INSTANTIATE_TEST_SUITE_P(
    NetworkPort, ServerQuirks,
    ::testing::Values(TQuirk{"long-rate", 0, "succesfully completed"},
                      TQuirk{"notifications", 0, "succesfully completed"},
                      TQuirk{"slow-poller", 0, "succesfully completed"},
                      TQuirk{"other-rate", 10, "set its serial port to 19200 baud, not 9600"},
                      TQuirk{"no-rate-answer", 10, "did not answer the baud rate within 5 s"}),
    [](const auto& info) {
      std::string name = info.param.Name;
      std::erase(name, '-');
      return name;
    });

// A "server" that pours data and never negotiates is given up within the
// negotiation's time, without piling its bytes up.
TEST_F(NetworkPort, AFloodingServerEndsWith10) {
  const std::string port = std::to_string(FreeLoopbackPort());
  TRunningProgram flood({"/usr/bin/python3", "-c",
                         "import socket, sys\n"
                         "server = socket.create_server(('127.0.0.1', int(sys.argv[1])))\n"
                         "print('listening', flush=True)\n"
                         "client, _ = server.accept()\n"
                         "chunk = b'x' * 65536\n"
                         "try:\n"
                         "    while True: client.sendall(chunk)\n"
                         "except OSError: pass\n",
                         port});
  ASSERT_TRUE(flood.WaitForOutput("listening", 10000));
  const auto run = RunProgram(Cli("rfc2217://127.0.0.1:" + port, {"-q", "--no-record"}), 30);
  EXPECT_EQ(run.Exit, 10) << run.Err;
  EXPECT_NE(run.Out.find("127.0.0.1:" + port + " sent more than 4096 bytes of data before the Telnet negotiation"),
            std::string::npos)
      << run.Out;
  EXPECT_LT(run.WallSeconds, 5.0);
}

// Ctrl-C while a silent server is awaited ends the run within a second, as
// cancelled; a host whose name cannot be found ends it within the connect
// limit.
TEST_F(NetworkPort, CtrlCCutsTheWaitForTheServer) {
  const std::string port = std::to_string(FreeLoopbackPort());
  TRunningProgram silent({"/usr/bin/python3", "-c",
                          "import socket, sys, time\n"
                          "server = socket.create_server(('127.0.0.1', int(sys.argv[1])))\n"
                          "print('listening', flush=True)\n"
                          "client, _ = server.accept()\n"
                          "print('accepted', flush=True)\n"
                          "time.sleep(60)\n",
                          port});
  ASSERT_TRUE(silent.WaitForOutput("listening", 10000));
  TRunningProgram cli(Cli("rfc2217://127.0.0.1:" + port, {"--no-record"}));
  // Once connected the run waits 5 s for the server; half of that tells a cut wait from a full one
  // with room for a loaded machine.
  ASSERT_TRUE(silent.WaitForOutput("accepted", 10000));
  const auto interrupted = std::chrono::steady_clock::now();
  cli.Signal(SIGINT);
  const auto run = cli.Wait(10);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - interrupted;
  EXPECT_EQ(run.Exit, 130) << run.Out << run.Err;
  EXPECT_LT(took.count(), 2.5);

  const auto unknown = RunProgram(Cli("rfc2217://no-such-logger-server.invalid:4001", {"-q", "--no-record"}), 30);
  EXPECT_EQ(unknown.Exit, 10) << unknown.Out;
  EXPECT_NE(unknown.Out.find("cannot find the host no-such-logger-server.invalid"), std::string::npos) << unknown.Out;
  EXPECT_LT(unknown.WallSeconds, 5.5);
}

// The DFU tool opens a local port by its name and cannot reach a server's:
// the run ends before the logger hands its line to the module (command 2).
TEST_F(NetworkPort, ADfuToolModuleEndsBeforeTheHandOverWithTheReason) {
  ASSERT_NO_FATAL_FAILURE(Serve({"--module-kind", "5", "--dfu-version", "0x0201"}));
  const auto run = RunProgram({BuiltProgram("tests/zot-update-cli-kind5"), "--port", FServer->Url(), "--yes"}, 60);
  EXPECT_EQ(run.Exit, 10) << run.Err;
  EXPECT_NE(run.Out.find("opens only this computer's own serial ports"), std::string::npos) << run.Out;
  const std::string written = FServer->WrittenToDevice();
  ASSERT_EQ(written.size() % 8, 0u) << "only command frames went to the logger";
  ASSERT_FALSE(written.empty());
  for (std::size_t at = 0; at < written.size(); at += 8)
    EXPECT_NE(static_cast<uint8_t>(written[at]), 0x82) << "command 2 at byte " << at;
}

}  // namespace
