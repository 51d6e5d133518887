#include "platform/uNetworkPort.h"

#include <cctype>
#include <map>

#include "platform/uNetworkLine.h"

namespace {

constexpr char cScheme[] = "rfc2217://";
constexpr std::size_t cSchemeLength = sizeof cScheme - 1;
constexpr std::size_t cLongestHost = 253;  // as DNS allows

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool IsHostCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == ':' || c == '%';
}

// A run's claim: this machine's hold on the port's name, and the place
// where the run's session waits between one line and the next.
class TNetworkClaim final : public TPortClaim {
public:
  explicit TNetworkClaim(std::unique_ptr<TPortClaim> hold)
      : TPortClaim({}), FHold(std::move(hold)), FParked(std::make_shared<TParkedSession>()) {}
  std::shared_ptr<TParkedSession> Parked() const { return FParked; }

private:
  std::unique_ptr<TPortClaim> FHold;
  std::shared_ptr<TParkedSession> FParked;
};

// The network's ports have no device behind a name on this machine, so
// there is no identity to compare: a server's port is its address.
class TNetworkPorts final : public TSerialPorts {
public:
  std::unique_ptr<TPortClaim> Claim(const std::string& name, std::string& why) override {
    const auto address = NetworkAddress(name, why);
    if (!address) return nullptr;
    auto hold = ClaimNetworkPort(address->Name(), why);
    if (!hold) return nullptr;
    auto claim = std::make_unique<TNetworkClaim>(std::move(hold));
    FParked[address->Name()] = claim->Parked();
    return claim;
  }

  std::unique_ptr<TSerialLine> Open(const std::string& name, int baud, std::string& why) override {
    const auto address = NetworkAddress(name, why);
    if (!address) return nullptr;
    return TNetworkLine::Open(*address, baud, FParked[address->Name()].lock(), why);
  }

  TDeviceIdentity Identify(const std::string&) override { return {}; }

private:
  // By port name; a claim that has gone leaves an empty entry.
  std::map<std::string, std::weak_ptr<TParkedSession>> FParked;
};

}  // namespace

std::string TNetworkAddress::Name() const {
  const std::string host = Host.find(':') == std::string::npos ? Lower(Host) : "[" + Lower(Host) + "]";
  return cScheme + host + ":" + std::to_string(Port);
}

bool IsNetworkPortName(const std::string& name) { return Lower(name.substr(0, cSchemeLength)) == cScheme; }

std::optional<TNetworkAddress> NetworkAddress(const std::string& name, std::string& why) {
  why = "\"" + name + "\" is no network port: rfc2217://HOST:PORT expected, e.g. rfc2217://192.168.1.20:4001";
  if (!IsNetworkPortName(name)) return std::nullopt;
  const std::string rest = name.substr(cSchemeLength);
  std::string host, port;
  if (!rest.empty() && rest[0] == '[') {  // an IPv6 address: [::1]:4001
    const std::size_t close = rest.find(']');
    if (close == std::string::npos || rest.compare(close + 1, 1, ":") != 0) return std::nullopt;
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
  } else {
    const std::size_t colon = rest.find(':');
    if (colon == std::string::npos) return std::nullopt;
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  for (char c : host)
    if (!IsHostCharacter(c)) return std::nullopt;
  for (char c : port)
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  if (host.empty() || host.size() > cLongestHost || port.empty() || port.size() > 5) return std::nullopt;
  const unsigned long number = std::stoul(port);
  if (number == 0 || number > 65535) return std::nullopt;
  why.clear();
  return TNetworkAddress{host, static_cast<uint16_t>(number)};
}

std::shared_ptr<TSerialPorts> NetworkSerialPorts() { return std::make_shared<TNetworkPorts>(); }

TNetworkPortCheck CheckNetworkPort(const std::string& name) {
  std::string why;
  const auto address = NetworkAddress(name, why);
  if (!address) return {false, why};
  // The command channel's rate: what the run opens first.
  const auto line = TNetworkLine::Open(*address, 9600, nullptr, why);
  if (!line) return {false, why};
  return {true, address->Host + ":" + std::to_string(address->Port) + ": " + line->Accepted()};
}
