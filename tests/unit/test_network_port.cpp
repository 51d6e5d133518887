// The network port's own parts: its name, and Telnet with the COM Port
// option as bytes in and out.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/posix/uFd.h"
#include "tests/support/uProcess.h"
#include "tests/support/uTestFolder.h"
#endif

#include <optional>
#include <string>

#include "platform/rfc2217/uNetworkPort.h"
#include "platform/rfc2217/uTelnetComPort.h"
#include "platform/uPortKinds.h"

namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (int v : values) bytes += static_cast<char>(v);
  return bytes;
}

std::string Repeated(const std::string& bytes, int times) {
  std::string repeated;
  for (int i = 0; i < times; ++i) repeated += bytes;
  return repeated;
}

constexpr int IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr int BINARY = 0, ECHO = 1, SGA = 3, COM_PORT = 44;

// ser2net 4.3's first words to a client, as seen on the wire.
const std::string cServerGreeting =
    Bytes({IAC, WILL, SGA, IAC, DO, SGA, IAC, WILL, ECHO, IAC, DONT, ECHO, IAC, DO, BINARY, IAC, WILL, BINARY, IAC, DO,
           COM_PORT});

struct TTaken {
  std::string Data, Reply;
};

TTaken Take(TTelnetComPort& telnet, const std::string& bytes, bool oneByOne = false) {
  TTaken taken;
  if (!oneByOne) {
    telnet.Take(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), taken.Data, taken.Reply);
    return taken;
  }
  for (char c : bytes) telnet.Take(reinterpret_cast<const uint8_t*>(&c), 1, taken.Data, taken.Reply);
  return taken;
}

TEST(TelnetComPort, ASessionReadsTheSameWholeOrByteByByte) {
  // The acknowledgement of 65280 baud carries a 255, doubled inside it.
  const std::string stream = cServerGreeting + Bytes({IAC, SB, COM_PORT, 101, 0, 0, IAC, IAC, 0, IAC, SE}) + "ok" +
                             Bytes({IAC, IAC}) + "!";
  for (bool oneByOne : {false, true}) {
    TTelnetComPort telnet;
    const TTaken taken = Take(telnet, stream, oneByOne);
    EXPECT_EQ(taken.Data, "ok\xff!") << oneByOne;
    // Only the echo, which we never asked for, is refused.
    EXPECT_EQ(taken.Reply, Bytes({IAC, DONT, ECHO})) << oneByOne;
    EXPECT_TRUE(telnet.ComPortAgreed());
    EXPECT_TRUE(telnet.BinaryBothWays());
    EXPECT_EQ(telnet.AcknowledgedBaud(), 65280u);
  }
}

// Bytes that come in the same read as the acknowledgement of a baud rate,
// after it, are the device's first answer at that rate, not old data.
TEST(TelnetComPort, TellsWhatDataCameBeforeTheBaudAcknowledgement) {
  const std::string stream = cServerGreeting + "old" + Bytes({IAC, SB, COM_PORT, 101, 0, 0, 0xE1, 0, IAC, SE}) + "POR";
  for (bool oneByOne : {false, true}) {
    TTelnetComPort telnet;
    const TTaken taken = Take(telnet, stream, oneByOne);
    EXPECT_EQ(taken.Data, "oldPOR") << oneByOne;
    EXPECT_EQ(telnet.AcknowledgedBaud(), 57600u) << oneByOne;
    EXPECT_EQ(telnet.DataBeforeAcknowledgedBaud(), 3u) << oneByOne;
    telnet.ForgetAcknowledgedBaud();
    EXPECT_EQ(telnet.DataBeforeAcknowledgedBaud(), 0u) << oneByOne;
  }
}

// sredird 2.2's first words (it proposes its options before the client
// speaks), as seen on the wire.
const std::string cSredirdGreeting =
    Bytes({IAC, WILL, BINARY, IAC, DO, BINARY, IAC, WILL, ECHO, IAC, WILL, SGA, IAC, DO, SGA, IAC, DO, COM_PORT});

// How known servers answer a baud rate, as seen on the wire: read where
// the meaning is plain, and no answer where it is not.
TEST(TelnetComPort, KnownServersAnswerTheRateTheirOwnWay) {
  const struct {
    const char* Name;
    std::string Stream;
    std::optional<uint32_t> Rate;
  } cases[] = {
      {"ser2net: four bytes", cServerGreeting + Bytes({IAC, SB, COM_PORT, 101, 0, 1, 0xC2, 0, IAC, SE}), 115200},
      {"sredird: its long, the rate then four zero bytes, among modem-state notifications nobody asked for",
       cSredirdGreeting + Bytes({IAC, SB, COM_PORT, 107, 51, IAC, SE, IAC, SB, COM_PORT, 107, 3, IAC, SE, IAC, SB,
                                 COM_PORT, 101, 0, 1, 0xC2, 0, 0, 0, 0, 0, IAC, SE, IAC, SB, COM_PORT, 107, 17, IAC,
                                 SE}),
       115200},
      {"a longer value with more than zeros after the rate",
       cServerGreeting + Bytes({IAC, SB, COM_PORT, 101, 0, 1, 0xC2, 0, 0, 0, 0, 1, IAC, SE}), std::nullopt},
      {"a value too short", cServerGreeting + Bytes({IAC, SB, COM_PORT, 101, 0, 1, 0xC2, IAC, SE}), std::nullopt},
  };
  for (const auto& c : cases)
    for (bool oneByOne : {false, true}) {
      TTelnetComPort telnet;
      const TTaken taken = Take(telnet, c.Stream, oneByOne);
      EXPECT_EQ(taken.Data, "") << c.Name;
      EXPECT_TRUE(telnet.ComPortAgreed()) << c.Name;
      EXPECT_EQ(telnet.AcknowledgedBaud(), c.Rate) << c.Name;
    }
}

TEST(TelnetComPort, AnswersToTheServersNegotiation) {
  const struct {
    const char* Name;
    std::string Before, Sent, Reply;
    bool Agreed, Refused;
  } cases[] = {
      {"an option nobody asked for is refused", "", Bytes({IAC, DO, 24}), Bytes({IAC, WONT, 24}), false, false},
      {"an offer nobody asked for is refused", "", Bytes({IAC, WILL, 24}), Bytes({IAC, DONT, 24}), false, false},
      {"a refused request wants no answer", "", Bytes({IAC, DONT, COM_PORT}), "", false, true},
      {"binary switched off is confirmed", Bytes({IAC, WILL, BINARY}), Bytes({IAC, WONT, BINARY}),
       Bytes({IAC, DONT, BINARY}), false, false},
      {"an agreement repeated is not answered", Bytes({IAC, DO, COM_PORT}), Bytes({IAC, DO, COM_PORT}), "", true,
       false},
      {"no-operation and go-ahead carry nothing", "", Bytes({IAC, 241, IAC, 249}) + "x", "", false, false},
      {"binary offered again after it was switched off is taken",
       Bytes({IAC, WILL, BINARY, IAC, WONT, BINARY}), Bytes({IAC, WILL, BINARY}), Bytes({IAC, DO, BINARY}), false,
       false},
      // A server that repeats what it was refused gets no second answer.
      {"an unknown option asked for over and over is refused once", "", Repeated(Bytes({IAC, DO, 24}), 1000),
       Bytes({IAC, WONT, 24}), false, false},
      {"an unknown option offered over and over is refused once", "", Repeated(Bytes({IAC, WILL, 24}), 1000),
       Bytes({IAC, DONT, 24}), false, false},
      {"each option has its own answer", "",
       Repeated(Bytes({IAC, DO, 24, IAC, WILL, 24, IAC, DO, 31, IAC, WILL, ECHO}), 500),
       Bytes({IAC, WONT, 24, IAC, DONT, 24, IAC, WONT, 31, IAC, DONT, ECHO}), false, false},
      {"binary switched off over and over is confirmed once", Bytes({IAC, DO, BINARY}),
       Repeated(Bytes({IAC, DONT, BINARY}), 1000), Bytes({IAC, WONT, BINARY}), false, false},
  };
  for (const auto& c : cases) {
    TTelnetComPort telnet;
    Take(telnet, c.Before);
    const TTaken taken = Take(telnet, c.Sent);
    EXPECT_EQ(taken.Reply, c.Reply) << c.Name;
    EXPECT_EQ(telnet.ComPortAgreed(), c.Agreed) << c.Name;
    EXPECT_EQ(telnet.ComPortRefused(), c.Refused) << c.Name;
  }
}

TEST(TelnetComPort, DataAndSettingsGoOutEscaped) {
  std::string out;
  const uint8_t data[] = {1, 255, 2, 255};
  TTelnetComPort::AppendEscaped(data, sizeof data, out);
  EXPECT_EQ(out, Bytes({1, 255, 255, 2, 255, 255}));

  const std::string settings = TTelnetComPort::LineSettings(65280);
  const std::string baud = Bytes({IAC, SB, COM_PORT, 1, 0, 0, IAC, IAC, 0, IAC, SE});
  const std::string eightBits = Bytes({IAC, SB, COM_PORT, 2, 8, IAC, SE});
  const std::string dtrOn = Bytes({IAC, SB, COM_PORT, 5, 8, IAC, SE});
  ASSERT_NE(settings.find(baud), std::string::npos);
  // The baud rate goes last, so that its acknowledgement covers the rest;
  // then the purge.
  EXPECT_LT(settings.find(eightBits), settings.find(baud));
  EXPECT_LT(settings.find(dtrOn), settings.find(baud));
  EXPECT_EQ(settings.substr(settings.find(baud) + baud.size()), TTelnetComPort::PurgeBoth());
}

TEST(TelnetComPort, AnOverlongSubnegotiationIsCutAndTheDataAfterItKept) {
  TTelnetComPort telnet;
  std::string stream = Bytes({IAC, SB, COM_PORT, 101});
  stream += std::string(10000, 'z');
  stream += Bytes({IAC, SE}) + "after";
  const TTaken taken = Take(telnet, stream);
  EXPECT_EQ(taken.Data, "after");
  EXPECT_FALSE(telnet.AcknowledgedBaud().has_value());
}

TEST(NetworkPortName, ReadsHostAndPortOrSaysWhatIsExpected) {
  const struct {
    const char* Name;
    const char* Host;  // null: no network port
    int Port;
    const char* OneName;  // for a refused name: the reason
  } cases[] = {
      {"rfc2217://127.0.0.1:4001", "127.0.0.1", 4001, "rfc2217://127.0.0.1:4001"},
      {"RFC2217://Logger-7.Example:1", "Logger-7.Example", 1, "rfc2217://logger-7.example:1"},
      {"rfc2217://[::1]:65535", "::1", 65535, "rfc2217://[::1]:65535"},
      {"rfc2217://host", nullptr, 0, "no :PORT after the host"},
      {"rfc2217://:4001", nullptr, 0, "no host"},
      {"rfc2217://host:0", nullptr, 0, "the port is not a number from 1 to 65535"},
      {"rfc2217://host:65536", nullptr, 0, "the port is not a number from 1 to 65535"},
      {"rfc2217://host:4000000001", nullptr, 0, "the port is not a number from 1 to 65535"},
      {"rfc2217://host:40a", nullptr, 0, "the port is not a number"},
      {"rfc2217://host:", nullptr, 0, "no port number"},
      {"rfc2217://ho st:1", nullptr, 0, "the host holds a character"},
      {"rfc2217://host:4001/x", nullptr, 0, "the port is not a number"},
      {"rfc2217://[::1]4001", nullptr, 0, "no :PORT after the IPv6 address"},
      {"rfc2217://[::1:4001", nullptr, 0, "the IPv6 address has no closing ]"},
      {"COM5", nullptr, 0, "it does not begin with rfc2217://"},
  };
  for (const auto& c : cases) {
    std::string why;
    const auto address = NetworkAddress(c.Name, why);
    ASSERT_EQ(address.has_value(), c.Host != nullptr) << c.Name;
    if (!address) {
      EXPECT_NE(why.find("rfc2217://HOST:PORT expected"), std::string::npos) << c.Name;
      EXPECT_NE(why.find(std::string("is no network port: ") + c.OneName), std::string::npos) << why;
      continue;
    }
    EXPECT_EQ(address->Host, c.Host);
    EXPECT_EQ(address->Port, c.Port);
    EXPECT_EQ(address->Name(), c.OneName);
    EXPECT_TRUE(why.empty());
  }
  EXPECT_TRUE(IsNetworkPortName("Rfc2217://x:1"));
  EXPECT_FALSE(IsNetworkPortName("/dev/ttyUSB0"));
}

// A name is checked by the kind that owns it: a network port's by its
// address; the machine's own not at all, its open says what is wrong.
TEST(PortKinds, ANameIsCheckedByTheKindThatOwnsIt) {
  EXPECT_EQ(PortKindOf("rfc2217://host").Line, TLineKind::Network);
  const std::string problem = PortNameProblem("rfc2217://host");
  EXPECT_EQ(problem.rfind("\"rfc2217://host\" is no network port: no :PORT after the host", 0), 0u) << problem;
  EXPECT_EQ(PortNameProblem("RFC2217://Logger-7.Example:1"), "");
  for (const char* local : {"COM5", "/dev/ttyUSB0", "ttyUSB0", "rfc2217"}) {
    EXPECT_EQ(PortKindOf(local).Line, TLineKind::Local) << local;
    EXPECT_EQ(PortNameProblem(local), "") << local;
  }
}

// What completion offers for a kind leads back to it: a name typed on from
// its prefix is that kind's, and the kind that takes the rest comes last.
TEST(PortKinds, APrefixOfferedLeadsToItsKind) {
  for (const TPortKind* kind : PortKinds()) {
    if (kind->Completion != TNameCompletion::Prefix) continue;
    ASSERT_NE(kind->Prefix, nullptr);
    EXPECT_EQ(&PortKindOf(kind->Prefix + std::string("host:1")), kind) << kind->Prefix;
  }
  const TPortKind& network = PortKindOf("rfc2217://host:1");
  EXPECT_EQ(network.Completion, TNameCompletion::Prefix);
  EXPECT_STREQ(network.Prefix, "rfc2217://");
  EXPECT_EQ(PortKinds().back()->Prefix, nullptr);
  EXPECT_EQ(PortKinds().back()->Completion, TNameCompletion::ListedPorts);
}

// One server is one port, however its host is spelled: the claim is on the
// addresses that the name stands for, and every address of the loopback is
// one (a server listening on every address answers on all of them).
TEST(NetworkPorts, OneServerUnderAnySpellingIsOneClaim) {
  const auto ports = NetworkSerialPorts();
  const struct {
    const char* First;
    std::vector<const char*> Others;
  } cases[] = {
      {"rfc2217://127.0.0.1:4001",
       {"rfc2217://localhost:4001", "rfc2217://127.1:4001", "rfc2217://LOCALHOST:4001", "rfc2217://[::1]:4001",
        "rfc2217://127.0.0.2:4001", "rfc2217://[::ffff:127.0.0.1]:4001", "rfc2217://0.0.0.0:4001"}},
      {"rfc2217://[::1]:4002",
       {"rfc2217://[0:0::1]:4002", "rfc2217://[0000::0001]:4002", "rfc2217://127.0.0.1:4002",
        "rfc2217://127.255.255.254:4002", "rfc2217://[::ffff:7f01:203]:4002", "rfc2217://[::]:4002"}},
      {"rfc2217://[::ffff:127.1.2.3]:4004", {"rfc2217://localhost:4004", "rfc2217://[::1]:4004"}},
  };
  for (const auto& c : cases) {
    TClaimRefusal refusal;
    const auto first = ports->Claim(c.First, refusal);
    ASSERT_TRUE(first) << c.First << ": " << refusal.Why;
    for (const char* other : c.Others) {
      EXPECT_FALSE(ports->Claim(other, refusal)) << other << " beside " << c.First;
      EXPECT_TRUE(refusal.HeldByAnother) << other;
      EXPECT_EQ(refusal.Why.rfind("Serial port \"" + std::string(other) + "\" is in use: ", 0), 0u) << refusal.Why;
    }
  }
  TClaimRefusal refusal;
  EXPECT_TRUE(ports->Claim("rfc2217://127.0.0.1:4003", refusal))
      << "another port of the server is another claim: " << refusal.Why;
}

#ifndef _WIN32
// Whoever holds a claim is named from the holder's own socket: here this
// test, which runs the same program as the asker, so another update, named
// by the file it runs whatever it calls itself.
TEST(NetworkPorts, AHeldClaimNamesItsHoldersUserProgramAndPid) {
  char ownName[17] = {};
  ASSERT_EQ(prctl(PR_GET_NAME, ownName), 0);
  const passwd* user = getpwuid(getuid());
  ASSERT_TRUE(user);
  const std::string pid = " (pid " + std::to_string(getpid()) + ")";
  const struct {
    std::string Program, Shown;
  } cases[] = {
      {ownName, "zot_unit_tests"},
      {"zot-update-cli", "zot_unit_tests"},
  };
  const auto ports = NetworkSerialPorts();
  for (const auto& c : cases) {
    ASSERT_EQ(prctl(PR_SET_NAME, c.Program.c_str()), 0);
    TClaimRefusal refusal;
    const auto held = ports->Claim("rfc2217://127.0.0.1:4005", refusal);
    const auto second = ports->Claim("rfc2217://127.0.0.1:4005", refusal);
    const TPortFindings check = CheckNetworkPort("rfc2217://localhost:4005");
    prctl(PR_SET_NAME, ownName);
    ASSERT_TRUE(held);
    EXPECT_FALSE(second);
    EXPECT_TRUE(refusal.HeldByAnother);
    EXPECT_FALSE(refusal.HolderIsNoUpdate);
    const std::string holder = "another update, " + c.Shown + pid + ", run by user " + user->pw_name;
    EXPECT_NE(refusal.Why.find(holder), std::string::npos) << refusal.Why;
    EXPECT_EQ(refusal.Why.find('\x1b'), std::string::npos) << "a raw escape in the cause";
    EXPECT_EQ(check.Holders.State, TFinding::Problem);
    EXPECT_NE(check.Holders.Text.find(holder), std::string::npos) << check.Holders.Text;
    EXPECT_EQ(check.Port.State, TFinding::Skipped) << check.Port.Text;
  }
}

// The abstract name of the one claim that this process holds: the entry of
// the kernel's table whose socket is one of this process's descriptors.
std::string OwnClaimName() {
  std::set<std::string> sockets;
  std::error_code error;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", error))
    sockets.insert(std::filesystem::read_symlink(fd.path(), error).string());
  std::ifstream table("/proc/net/unix");
  std::string line;
  std::getline(table, line);  // the heading
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, references, protocol, flags, type, state, inode, path;
    fields >> slot >> references >> protocol >> flags >> type >> state >> inode >> path;
    if (path.rfind("@zot-update-port-", 0) == 0 && sockets.count("socket:[" + inode + "]")) return path.substr(1);
  }
  return {};
}

// The abstract name that a claim of the port binds, once this process has
// let it go again: for a test's other program to take. Empty when the
// claim was refused.
std::string ClaimNameOf(TSerialPorts& ports, const std::string& port) {
  TClaimRefusal refusal;
  const auto claim = ports.Claim(port, refusal);
  return claim ? OwnClaimName() : std::string();
}

// Another program can take a claim's name and not listen: it is not said
// to be an update.
TEST(NetworkPorts, AClaimHeldWithoutAnswerIsNotBlamedOnAnUpdate) {
  const auto ports = NetworkSerialPorts();
  TClaimRefusal refusal;
  const std::string name = ClaimNameOf(*ports, "rfc2217://127.0.0.1:4006");
  ASSERT_FALSE(name.empty());
  const TFd squatter(socket(AF_UNIX, SOCK_STREAM, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  ASSERT_EQ(bind(squatter.Get(), reinterpret_cast<const sockaddr*>(&address),
                 static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())),
            0);
  EXPECT_FALSE(ports->Claim("rfc2217://127.0.0.1:4006", refusal));
  EXPECT_TRUE(refusal.HeldByAnother);
  EXPECT_NE(refusal.Why.find("held by a program that does not say who it is"), std::string::npos) << refusal.Why;
  EXPECT_EQ(refusal.Why.find("another update"), std::string::npos) << refusal.Why;
}
// Programs that bind the claim's name are named by the file they run, never
// by the name they give themselves. One that runs no updater's file is not
// said to update anything; one whose file is named as an updater's (a copy
// installed elsewhere, or replaced by an upgrade) may be writing a module.
TEST(NetworkPorts, AHolderIsNamedByTheFileItRuns) {
  const auto ports = NetworkSerialPorts();
  TClaimRefusal refusal;
  const std::string name = ClaimNameOf(*ports, "rfc2217://127.0.0.1:4007");
  ASSERT_FALSE(name.empty());
  const auto folder = TestFolder("holder");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  const std::string python = std::filesystem::canonical("/usr/bin/python3").string();
  const std::string updaterNamed = (folder / "zot-update-cli").string();
  std::filesystem::copy_file(python, updaterNamed);
  const struct {
    std::string Runs;
    bool NoUpdate;
  } cases[] = {{python, true}, {updaterNamed, false}};
  for (const auto& c : cases) {
    TRunningProgram squatter({c.Runs, "-c",
                              "import socket, time\n"
                              "s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
                              "s.bind('\\0" + name + "')\n"
                              "s.listen(8)\n"
                              "open('/proc/self/comm', 'w').write('zot-update-cli')\n"
                              "print('holding', flush=True)\n"
                              "time.sleep(60)\n"});
    ASSERT_TRUE(squatter.WaitForOutput("holding", 10000)) << squatter.Printed();
    EXPECT_FALSE(ports->Claim("rfc2217://127.0.0.1:4007", refusal));
    const int pid = squatter.Pid();
    squatter.Signal(SIGKILL);
    squatter.Wait(5);
    EXPECT_TRUE(refusal.HeldByAnother) << c.Runs;
    EXPECT_EQ(refusal.HolderIsNoUpdate, c.NoUpdate) << c.Runs;
    EXPECT_NE(refusal.Why.find("held by " + c.Runs + " (pid " + std::to_string(pid) + "), run by user "),
              std::string::npos)
        << refusal.Why;
    EXPECT_EQ(refusal.Why.find("another update"), std::string::npos) << refusal.Why;
  }
  std::filesystem::remove_all(folder);
}

// The process that made the claim listen has ended and another holds it
// now: the pid of the one that ended is no name for it.
TEST(NetworkPorts, AHolderWhoseListenerEndedIsNotNamedByItsPid) {
  const auto ports = NetworkSerialPorts();
  TClaimRefusal refusal;
  const std::string name = ClaimNameOf(*ports, "rfc2217://127.0.0.1:4008");
  ASSERT_FALSE(name.empty());
  TRunningProgram listener({"/usr/bin/python3", "-c",
                            "import os, socket, sys, time\n"
                            "s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
                            "s.bind('\\0" + name + "')\n"
                            "s.listen(8)\n"
                            "if os.fork() == 0:\n"
                            "    os.setsid()\n"
                            "    print('child', os.getpid(), flush=True)\n"
                            "    time.sleep(30)\n"
                            "    sys.exit(0)\n"
                            "time.sleep(0.2)\n"});
  ASSERT_TRUE(listener.WaitForOutput("child", 10000)) << listener.Printed();
  const int ended = listener.Pid();
  EXPECT_EQ(listener.Wait(10).Exit, 0);
  const std::string printed = listener.Printed();
  const int child = std::atoi(printed.substr(printed.find("child ") + 6).c_str());
  EXPECT_FALSE(ports->Claim("rfc2217://127.0.0.1:4008", refusal));
  kill(child, SIGKILL);
  EXPECT_TRUE(refusal.HeldByAnother);
  EXPECT_EQ(refusal.Why.find("(pid " + std::to_string(ended) + ")"), std::string::npos) << refusal.Why;
  EXPECT_NE(refusal.Why.find("held by a program, run by user "), std::string::npos) << refusal.Why;
}
#endif

}  // namespace
