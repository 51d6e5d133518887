/*
 * Turns a failed connect into one sentence that names the host and port in each case.
 */
#include "platform/uTcpConnection.h"

std::string ConnectFailureText(const std::string& host, uint16_t port, TConnectFailure failure, int timeoutMs,
                               const std::string& systemText) {
  const std::string at = host + ":" + std::to_string(port);
  switch (failure) {
    case TConnectFailure::Refused:
      return at + " refused the connection: no server listens there; check the address and that the server runs";
    case TConnectFailure::NoAnswer:
      // Integer division drops the fraction: 2500 ms is shown as 2 s.
      return "no answer from " + at + " within " + std::to_string(timeoutMs / 1000) + " s";
    case TConnectFailure::Other: break;
  }
  return "cannot connect to " + at + ": " + systemText;
}
