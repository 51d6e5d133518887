#pragma once
// A TCP connection to a network serial server, as the network line needs
// it: no Nagle delay (each acknowledged frame is one round trip), keep-alive
// probes after a short idle time (a pulled cable ends the run in seconds),
// never inherited by a child process.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/uCancelled.h"

class TTcpConnection {
public:
  virtual ~TTcpConnection() = default;
  // Sends all n bytes within timeoutMs; false when the connection failed
  // or the time ran out.
  virtual bool Send(const char* data, std::size_t n, int timeoutMs) = 0;
  // Waits at most timeoutMs for bytes: how many came (0 on time-out), or
  // -1 when the connection closed or failed.
  virtual long Receive(char* data, std::size_t n, int timeoutMs) = 0;
};

// One address that a host's name stands for, with the port: what a
// connection is made to, and the one text of it that every spelling of the
// host shares ("127.0.0.1:4001", "[::1]:4001").
struct TEndpoint {
  std::string Text;
  std::vector<char> Address;  // the system's socket address
  int Family = 0;
};

// What the host's name stands for, looked up within timeoutMs; empty with
// why (for a person) when the name cannot be found in time or the run was
// cancelled meanwhile (cancelled may be null).
std::vector<TEndpoint> ResolveTcp(const std::string& host, uint16_t port, int timeoutMs, const TCancelled& cancelled,
                                  std::string& why);
// An endpoint's text from the address as the system writes it in digits:
// IPv6 in brackets, an IPv4 address mapped into IPv6 as the IPv4 one.
std::string EndpointText(const std::string& numericHost, uint16_t port);

// Connects to the first of the endpoints that takes the connection within
// timeoutMs in all; null with why (for a person, naming the server as at)
// when none does, or the run was cancelled meanwhile.
std::unique_ptr<TTcpConnection> ConnectTcp(const std::vector<TEndpoint>& endpoints, const std::string& at,
                                           int timeoutMs, const TCancelled& cancelled, std::string& why);

// What kept a connection from being made.
enum class TConnectFailure { Refused, NoAnswer, Cancelled, Other };

// The sentence for a person, with what to check; systemText for Other.
std::string ConnectFailureText(const std::string& at, TConnectFailure failure, int timeoutMs,
                               const std::string& systemText);

// Each system's own part (posix/uTcpConnectionPosix.cpp,
// win32/uTcpConnectionWin32.cpp); the look-up with its time limit and the
// loop over a host's addresses (uTcpConnection.cpp) are written once.

// Whether the system's network can be used; why not otherwise.
bool TcpReady(std::string& why);
// The system's words for a failed getaddrinfo().
std::string LookUpFailureText(int code);

// What kept one endpoint from taking the connection.
struct TConnectError {
  TConnectFailure Failure = TConnectFailure::Other;
  std::string SystemText;  // the system's words for it
};
// Connects to the endpoint before the deadline, asking cancelled (may be
// null) meanwhile; null with failed.
std::unique_ptr<TTcpConnection> ConnectEndpoint(const TEndpoint& endpoint,
                                                std::chrono::steady_clock::time_point deadline,
                                                const TCancelled& cancelled, TConnectError& failed);
