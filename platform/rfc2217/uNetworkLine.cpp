#include "platform/rfc2217/uNetworkLine.h"

#include <algorithm>
#include <chrono>

#include "platform/uClock.h"

namespace {

using TSteady = std::chrono::steady_clock;

constexpr int cConnectMs = 5000;
// How long the server may take to answer each step of the negotiation.
constexpr int cServerAnswerMs = 5000;
// A write hands its bytes to the connection; it is slow only when the
// server stops taking them.
constexpr int cSendMs = 2000;
constexpr std::size_t cLongestServerWords = 200;
// Serial data before the line is ready is no answer to anything: a little
// is thrown away at the purge, more means no RFC 2217 server is there.
constexpr std::size_t cMostDataBeforeReady = 4096;

// What a server said in plain text (ser2net: "Port already in use"), on one
// line, without control characters.
std::string ServerWords(const std::string& data) {
  std::string words;
  for (char c : data) {
    const bool printable = c >= ' ' && c != 127;
    if (printable) words += c;
    else if (!words.empty() && words.back() != ' ') words += ' ';
    if (words.size() >= cLongestServerWords) break;
  }
  while (!words.empty() && words.back() == ' ') words.pop_back();
  return words;
}

}  // namespace

TNetworkLine::TNetworkLine(std::unique_ptr<TServerSession> session, TNetworkAddress address,
                           std::shared_ptr<TParkedSession> parked)
    : FSession(std::move(session)), FAddress(std::move(address)), FParked(std::move(parked)) {}

TNetworkLine::~TNetworkLine() {
  if (FParked && FSettled && !FBroken) FParked->Park(std::move(FSession));
}

std::unique_ptr<TNetworkLine> TNetworkLine::Negotiated(const TNetworkAddress& address,
                                                       const std::vector<TEndpoint>& endpoints,
                                                       const TCancelled& cancelled, std::string& why) {
  auto session = std::make_unique<TServerSession>();
  session->Connection = ConnectTcp(endpoints, address.At(), cConnectMs, cancelled, why);
  if (!session->Connection) return nullptr;
  std::unique_ptr<TNetworkLine> line(new TNetworkLine(std::move(session), address, nullptr));
  line->FCancelled = cancelled;
  const TTelnetComPort& telnet = line->FSession->Telnet;
  if (!line->Exchange(TTelnetComPort::Greeting(), "the Telnet negotiation", [&] { return telnet.ComPortAgreed(); },
                      why))
    return nullptr;
  return line;
}

std::unique_ptr<TNetworkLine> TNetworkLine::Connect(const TNetworkAddress& address,
                                                    const std::vector<TEndpoint>& endpoints,
                                                    std::shared_ptr<TParkedSession> parked,
                                                    const TCancelled& cancelled, std::string& why) {
  std::unique_ptr<TNetworkLine> line;
  if (auto session = parked ? parked->Take() : nullptr)
    line.reset(new TNetworkLine(std::move(session), address, std::move(parked)));
  else if ((line = Negotiated(address, endpoints, cancelled, why)))
    line->FParked = std::move(parked);
  else
    return nullptr;
  line->FCancelled = cancelled;
  return line;
}

bool TNetworkLine::Configure(int baud, std::string& why) {
  TTelnetComPort& telnet = FSession->Telnet;
  // A baud rate acknowledged before is no answer to this request.
  telnet.ForgetAcknowledgedBaud();
  FSettled = false;
  if (!Exchange(TTelnetComPort::LineSettings(baud), "the baud rate",
                [&] { return telnet.AcknowledgedBaud().has_value(); }, why))
    return false;
  if (*telnet.AcknowledgedBaud() != static_cast<uint32_t>(baud)) {
    why = At() + " set its serial port to " + std::to_string(*telnet.AcknowledgedBaud()) + " baud, not " +
          std::to_string(baud);
    return false;
  }
  if (!telnet.BinaryBothWays()) {
    why = At() + " does not agree to binary transfer both ways, which the update's frames need";
    return false;
  }
  // What came before the new rate was acknowledged is no answer to anything
  // of this run; what came after it is (a module's power-on frame may come
  // in the same read as the acknowledgement).
  FData.erase(0, telnet.DataBeforeAcknowledgedBaud());
  FSettled = true;
  return true;
}

std::string TNetworkLine::Inspect(const TNetworkAddress& address, const std::vector<TEndpoint>& endpoints,
                                  const TCancelled& cancelled, std::string& why) {
  const auto line = Negotiated(address, endpoints, cancelled, why);
  if (!line) return {};
  const TTelnetComPort& telnet = line->FSession->Telnet;
  if (!line->Exchange(TTelnetComPort::AskBaud(), "the question of its baud rate",
                      [&] { return telnet.AcknowledgedBaud().has_value(); }, why))
    return {};
  return std::string("RFC 2217, ") + (telnet.BinaryBothWays() ? "binary both ways" : "no binary transfer") +
         ", its serial port runs at " + std::to_string(*telnet.AcknowledgedBaud()) + " baud; nothing was changed";
}

std::string TNetworkLine::At() const { return FAddress.At(); }

// A send that fails still waits for what the server said before it closed
// ("Port already in use"), which is the reason to give.
bool TNetworkLine::Exchange(const std::string& request, const char* what, const std::function<bool()>& done,
                            std::string& why) {
  Send(request);
  return AwaitServer(what, done, why);
}

bool TNetworkLine::AwaitServer(const char* what, const std::function<bool()>& done, std::string& why) {
  const auto deadline = TSteady::now() + std::chrono::milliseconds(cServerAnswerMs);
  while (!done()) {
    if (FSession->Telnet.ComPortRefused()) {
      why = At() + " does not offer control of its serial port (RFC 2217): let it serve the port as "
                   "telnet(rfc2217) (ser2net), or as RFC 2217 in the server's settings";
      return false;
    }
    if (FCancelled && FCancelled()) {
      why = "cancelled while waiting for " + At();
      return false;
    }
    const int left = RemainingMs(deadline);
    if (left == 0) {
      why = At() + " did not answer " + what + " within " + std::to_string(cServerAnswerMs / 1000) +
            " s: is it an RFC 2217 server, not a raw TCP port?";
      return false;
    }
    if (!Pump(std::min(left, cCancelLookMs))) {
      const std::string words = ServerWords(FData);
      why = words.empty() ? At() + " closed the connection" : At() + " says: " + words;
      return false;
    }
    if (FData.size() > cMostDataBeforeReady) {
      why = At() + " sent more than " + std::to_string(cMostDataBeforeReady) + " bytes of data before " + what +
            " was done: is it an RFC 2217 server, not a raw TCP port?";
      return false;
    }
  }
  return true;
}

bool TNetworkLine::Send(const std::string& bytes) {
  if (!FBroken) FBroken = !FSession->Connection->Send(bytes.data(), bytes.size(), cSendMs);
  return !FBroken;
}

bool TNetworkLine::Pump(int timeoutMs) {
  char buffer[4096];
  const long n = FSession->Connection->Receive(buffer, sizeof buffer, timeoutMs);
  if (n < 0) {
    FBroken = true;
    return false;
  }
  std::string reply;
  FSession->Telnet.Take(reinterpret_cast<const uint8_t*>(buffer), static_cast<std::size_t>(n), FData, reply);
  return reply.empty() || Send(reply);
}

bool TNetworkLine::ClearErrors() { return Pump(0); }

bool TNetworkLine::Purge() {
  FData.clear();
  return Send(TTelnetComPort::PurgeBoth());
}

bool TNetworkLine::Write(const uint8_t* data, std::size_t n, std::size_t& written) {
  written = 0;
  std::string escaped;
  TTelnetComPort::AppendEscaped(data, n, escaped);
  if (!Send(escaped)) return false;
  written = n;
  return true;
}

// The time-out is the local line's, counted from here: the network's delay
// is part of the answer's delay.
bool TNetworkLine::Read(uint8_t* data, std::size_t n, std::size_t& got) {
  got = 0;
  const auto deadline = TSteady::now() + std::chrono::milliseconds(ReadTimeoutMs(n));
  while (FData.size() < n) {
    const int left = RemainingMs(deadline);
    if (left == 0) break;
    if (!Pump(left)) return false;
  }
  got = std::min(n, FData.size());
  std::copy_n(FData.begin(), got, data);
  FData.erase(0, got);
  return true;
}
