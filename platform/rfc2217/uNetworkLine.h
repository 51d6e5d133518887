#pragma once
// One serial line of a network serial server, over a negotiated TCP
// connection to it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rfc2217/uNetworkPort.h"
#include "platform/rfc2217/uTcpConnection.h"
#include "platform/rfc2217/uTelnetComPort.h"
#include "platform/uSerialPort.h"

// A connection to a server's port, negotiated.
struct TServerSession {
  std::unique_ptr<TTcpConnection> Connection;
  TTelnetComPort Telnet;
};

// Where a run keeps its session between one line and the next (the worker
// closes and opens the line to change the baud rate): the new rate then
// costs one round trip, and no new connection meets a server that still
// counts the old one as busy. The session closes when the run's claim goes.
class TParkedSession {
public:
  void Park(std::unique_ptr<TServerSession> session) { FSession = std::move(session); }
  std::unique_ptr<TServerSession> Take() { return std::move(FSession); }
  void Close() { FSession.reset(); }

private:
  std::unique_ptr<TServerSession> FSession;
};

class TNetworkLine final : public TSerialLine {
public:
  // Takes the parked session, or connects and negotiates the Telnet
  // options; the server's serial port is not touched. Null with why when
  // it fails. parked may be null (no run holds the port). Every wait of it
  // and of Configure ends early once cancelled says so (null: never).
  static std::unique_ptr<TNetworkLine> Connect(const TNetworkAddress& address, const std::vector<TEndpoint>& endpoints,
                                               std::shared_ptr<TParkedSession> parked, const TCancelled& cancelled,
                                               std::string& why);
  // Sets 8N1 at baud without flow control and waits for the server to
  // acknowledge the baud rate: no byte goes out before the server's port
  // runs at it.
  bool Configure(int baud, std::string& why) override;
  // Connects and negotiates, then asks the server what its serial port
  // runs at, setting nothing and throwing nothing away: what the server
  // offers, for a person, or empty with why.
  static std::string Inspect(const TNetworkAddress& address, const std::vector<TEndpoint>& endpoints,
                             const TCancelled& cancelled, std::string& why);
  // A sound session goes back to where it came from.
  ~TNetworkLine() override;

  bool ClearErrors() override;
  bool Purge() override;
  bool Write(const uint8_t* data, std::size_t n, std::size_t& written) override;
  bool Read(uint8_t* data, std::size_t n, std::size_t& got) override;
  // A server's port has no device of this machine behind it.
  TDeviceIdentity Device() const override { return {}; }

private:
  TNetworkLine(std::unique_ptr<TServerSession> session, TNetworkAddress address,
               std::shared_ptr<TParkedSession> parked);
  // A new session: connected, the Telnet options agreed; null with why.
  static std::unique_ptr<TNetworkLine> Negotiated(const TNetworkAddress& address,
                                                  const std::vector<TEndpoint>& endpoints,
                                                  const TCancelled& cancelled, std::string& why);
  bool Send(const std::string& bytes);
  // Takes what comes within timeoutMs into FData and answers Telnet's
  // questions; false when the connection has gone.
  bool Pump(int timeoutMs);
  // Sends the request, then awaits the server as below.
  bool Exchange(const std::string& request, const char* what, const std::function<bool()>& done, std::string& why);
  // Pumps until done() or the time runs out; why says what went wrong.
  bool AwaitServer(const char* what, const std::function<bool()>& done, std::string& why);
  std::string At() const;

  std::unique_ptr<TServerSession> FSession;
  TNetworkAddress FAddress;
  std::shared_ptr<TParkedSession> FParked;
  TCancelled FCancelled;
  std::string FData;  // serial data received and not yet read
  bool FSettled = false;  // the server acknowledged the line's settings
  bool FBroken = false;   // the connection failed
};
