/*
 * Runs real serial-to-network servers, and a proxy that adds delay, as child processes for tests.
 * Each constructor picks a free port, starts its program on it and records in FReady whether the
 * program came up in time. The two serial servers keep their files in a temporary folder, which
 * their destructors delete only after ending the process that uses it.
 */
#include "tests/support/uNetworkServer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/posix/uFd.h"

namespace {

// Whether a socket listens on the port, from the kernel's tables (IPv4 and
// IPv6): a probing connection would make ser2net open the logger's line.
bool Listening(int port) {
  // The tables write the port as four upper-case hex digits after the address, so 8080 is looked
  // for as ":1F90". Comparing only the last five characters fits IPv4 and IPv6 addresses alike;
  // state 0A is a listening socket.
  char wanted[16];
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  for (const char* name : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream table(name);
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      if (state == "0A" && local.size() > 5 && local.compare(local.size() - 5, 5, wanted) == 0) return true;
    }
  }
  return false;
}

bool WaitUntilListening(int port) {
  // 100 looks 50 ms apart give the server about five seconds.
  for (int i = 0; i < 100; ++i) {
    if (Listening(port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace

// Binds to port 0, so that the kernel chooses a free port, and reads the choice back with
// getsockname. Returns 0 on failure, which the serial servers' constructors take as a reason to
// start nothing.
int FreeLoopbackPort() {
  TFd fd(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
    return 0;
  return ntohs(address.sin_port);
}

TSer2net::TSer2net(const std::string& device, int maxConnections, bool everyAddress) : FPort(FreeLoopbackPort()) {
  char dirTemplate[] = "/tmp/zot-ser2net-XXXXXX";
  if (!mkdtemp(dirTemplate) || FPort == 0) return;
  FDir = dirTemplate;
  std::ofstream(FDir + "/ser2net.yaml") << "connection: &logger\n"
                                        << "  accepter: telnet(rfc2217),tcp," << (everyAddress ? "" : "127.0.0.1,")
                                        << FPort << "\n"
                                        << "  connector: serialdev," << std::filesystem::canonical(device).string()
                                        << ",9600n81,local\n"
                                        << "  options:\n"
                                        << "    max-connections: " << maxConnections << "\n"
                                        << "    trace-write: " << FDir << "/written\n";
  FServer = std::make_unique<TRunningProgram>(std::vector<std::string>{
      "/usr/sbin/ser2net", "-n", "-c", FDir + "/ser2net.yaml", "-P", FDir + "/ser2net.pid"});
  FReady = WaitUntilListening(FPort);
}

TSer2net::~TSer2net() {
  FServer.reset();
  if (!FDir.empty()) std::filesystem::remove_all(FDir);
}

// Leaves the folder in place, so WrittenToDevice can still read the trace afterwards; the
// destructor's own reset then does nothing.
void TSer2net::Kill() { FServer.reset(); }

std::string TSer2net::WrittenToDevice() const {
  std::ifstream file(FDir + "/written", std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

// With fork, socat starts a separate sredird for each connection and ties its standard input and
// output to the socket. Readiness is read from the kernel's tables, so waiting starts no sredird.
TSredird::TSredird(const std::string& device) : FPort(FreeLoopbackPort()) {
  char dirTemplate[] = "/tmp/zot-sredird-XXXXXX";
  if (!mkdtemp(dirTemplate) || FPort == 0) return;
  FDir = dirTemplate;
  // Log level 5 (notice): its syslog lines stay few.
  FServer = std::make_unique<TRunningProgram>(std::vector<std::string>{
      "/usr/bin/socat", "TCP-LISTEN:" + std::to_string(FPort) + ",bind=127.0.0.1,reuseaddr,fork",
      "EXEC:/usr/sbin/sredird 5 " + std::filesystem::canonical(device).string() + " " + FDir + "/LCK..logger"});
  FReady = WaitUntilListening(FPort);
}

TSredird::~TSredird() {
  FServer.reset();
  if (!FDir.empty()) std::filesystem::remove_all(FDir);
}

TDelayProxy::TDelayProxy(int targetPort, int delayMs) : FPort(FreeLoopbackPort()) {
  FProxy = std::make_unique<TRunningProgram>(std::vector<std::string>{
      "/usr/bin/python3", std::string(ZOT_SOURCE_DIR) + "/tests/support/delay_proxy.py", std::to_string(FPort),
      "127.0.0.1", std::to_string(targetPort), std::to_string(delayMs)});
  // The proxy itself reports that it is up, by printing "ready" within ten seconds.
  FReady = FProxy->WaitForOutput("ready", 10000);
}
