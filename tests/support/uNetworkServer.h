#pragma once
// A real network serial server in front of a simulated logger: ser2net on
// a free loopback port with a configuration of its own, or sredird, serving
// the simulator's pseudo-terminal with RFC 2217; and a proxy that delays
// each direction, as a long link does. Each stops when the object goes.
#include <memory>
#include <string>

#include "tests/support/uProcess.h"

// A TCP port of the loopback that nothing listens on right now.
int FreeLoopbackPort();

class TSer2net {
public:
  // maxConnections: how many clients the server takes at once;
  // everyAddress: it listens on every address of the machine, IPv4 and
  // IPv6, not on 127.0.0.1 alone.
  explicit TSer2net(const std::string& device, int maxConnections = 1, bool everyAddress = false);
  ~TSer2net();
  TSer2net(const TSer2net&) = delete;
  TSer2net& operator=(const TSer2net&) = delete;
  bool Ready() const { return FReady; }
  int Port() const { return FPort; }
  std::string Url() const { return "rfc2217://127.0.0.1:" + std::to_string(FPort); }
  // Ends the server at once, as a crash or a pulled plug would.
  void Kill();
  // Every byte the server wrote to the logger's line so far.
  std::string WrittenToDevice() const;

private:
  std::string FDir;
  int FPort = 0;
  std::unique_ptr<TRunningProgram> FServer;
  bool FReady = false;
};

// Debian's other RFC 2217 server, sredird, as its manual runs it: one for
// each client, started by socat as inetd would, on a free loopback port.
class TSredird {
public:
  explicit TSredird(const std::string& device);
  ~TSredird();
  TSredird(const TSredird&) = delete;
  TSredird& operator=(const TSredird&) = delete;
  bool Ready() const { return FReady; }
  int Port() const { return FPort; }
  std::string Url() const { return "rfc2217://127.0.0.1:" + std::to_string(FPort); }

private:
  std::string FDir;
  int FPort = 0;
  std::unique_ptr<TRunningProgram> FServer;
  bool FReady = false;
};

class TDelayProxy {
public:
  TDelayProxy(int targetPort, int delayMs);
  bool Ready() const { return FReady; }
  std::string Url() const { return "rfc2217://127.0.0.1:" + std::to_string(FPort); }

private:
  int FPort = 0;
  std::unique_ptr<TRunningProgram> FProxy;
  bool FReady = false;
};
