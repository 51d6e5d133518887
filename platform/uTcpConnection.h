#pragma once
// A TCP connection to a network serial server, as the network line needs
// it: no Nagle delay (each acknowledged frame is one round trip), keep-alive
// probes after a short idle time (a pulled cable ends the run in seconds),
// never inherited by a child process.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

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

// What kept a connection from being made.
enum class TConnectFailure { Refused, NoAnswer, Other };

// The sentence for a person, with what to check; systemText for Other.
std::string ConnectFailureText(const std::string& host, uint16_t port, TConnectFailure failure, int timeoutMs,
                               const std::string& systemText);

// Resolves the host and connects within timeoutMs; null with why (for a
// person) when that fails.
std::unique_ptr<TTcpConnection> ConnectTcp(const std::string& host, uint16_t port, int timeoutMs, std::string& why);
