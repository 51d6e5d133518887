#include "platform/rfc2217/uNetworkPort.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/rfc2217/uNetworkLine.h"
#include "platform/rfc2217/uTcpConnection.h"

namespace {

constexpr std::size_t cPrefixLength = sizeof cNetworkPortPrefix - 1;
constexpr std::size_t cLongestHost = 253;  // as DNS allows
// Finding a server's addresses may take as long as connecting to it.
constexpr int cLookUpMs = 5000;

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool IsHostCharacter(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_' || c == ':' || c == '%';
}

// What an endpoint is claimed as: its text, but one key for the whole
// loopback (127.0.0.0/8, ::1, IPv4-mapped ones, which the text writes as
// IPv4) and the unspecified addresses, which reach it too: a server that
// listens on every address answers on each of them. The text is the
// system's digits, one spelling per address.
std::string ClaimKey(const TEndpoint& endpoint) {
  const std::size_t colon = endpoint.Text.rfind(':');
  std::string host = endpoint.Text.substr(0, colon);
  if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
  host = host.substr(0, host.find('%'));  // a zone names no other address
  const bool loopback = host.rfind("127.", 0) == 0 || host == "::1" || host == "0.0.0.0" || host == "::";
  return cNetworkPortPrefix + (loopback ? "loopback" + endpoint.Text.substr(colon) : endpoint.Text);
}

// The server's endpoints, each claimed for this machine, or none and why not.
std::vector<std::unique_ptr<TPortClaim>> ClaimEndpoints(const TNetworkAddress& address, const std::string& name,
                                                        const TCancelled& cancelled,
                                                        std::vector<TEndpoint>& endpoints, TClaimRefusal& refusal) {
  endpoints = ResolveTcp(address.Host, address.Port, cLookUpMs, cancelled, refusal.Why);
  std::vector<std::unique_ptr<TPortClaim>> holds;
  std::vector<std::string> held;
  for (const auto& endpoint : endpoints) {
    const std::string key = ClaimKey(endpoint);
    if (std::find(held.begin(), held.end(), key) != held.end()) continue;  // one server, listed twice
    auto hold = ClaimNetworkPort(key, name, refusal);
    if (!hold) return {};
    holds.push_back(std::move(hold));
    held.push_back(key);
  }
  return holds;
}

// A run's claim: this machine's hold on each endpoint of the server, and
// the place where the run's session waits between one line and the next.
class TNetworkClaim final : public TPortClaim {
public:
  explicit TNetworkClaim(std::vector<std::unique_ptr<TPortClaim>> holds)
      : TPortClaim({}), FHolds(std::move(holds)), FParked(std::make_shared<TParkedSession>()) {}
  std::shared_ptr<TParkedSession> Parked() const { return FParked; }
  // The server then closes its serial port, as between two runs.
  void LetLineGo() override { FParked->Close(); }

private:
  std::vector<std::unique_ptr<TPortClaim>> FHolds;
  std::shared_ptr<TParkedSession> FParked;
};

// The network's ports have no device behind a name on this machine, so
// there is no identity to compare: a server's port is its address.
class TNetworkPorts final : public TSerialPorts {
public:
  explicit TNetworkPorts(TCancelled cancelled) : FCancelled(std::move(cancelled)) {}

  std::unique_ptr<TPortClaim> Claim(const std::string& name, TClaimRefusal& refusal) override {
    refusal = {};
    const auto address = NetworkAddress(name, refusal.Why);
    if (!address) return nullptr;
    std::vector<TEndpoint> endpoints;
    auto holds = ClaimEndpoints(*address, name, FCancelled, endpoints, refusal);
    if (holds.empty()) return nullptr;
    auto claim = std::make_unique<TNetworkClaim>(std::move(holds));
    FClaimed[address->Name()] = {claim->Parked(), std::move(endpoints)};
    return claim;
  }

  // Only the endpoints claimed: a name that now stands for another address
  // does not lead this run elsewhere.
  std::unique_ptr<TSerialLine> Open(const std::string& name, std::string& why) override {
    const auto address = NetworkAddress(name, why);
    if (!address) return nullptr;
    const auto claimed = FClaimed.find(address->Name());
    if (claimed == FClaimed.end()) {
      why = "the port " + name + " was not claimed for this run";
      return nullptr;
    }
    return TNetworkLine::Connect(*address, claimed->second.Endpoints, claimed->second.Parked.lock(), FCancelled, why);
  }

  TDeviceIdentity Identify(const std::string&) override { return {}; }

private:
  struct TClaimed {
    std::weak_ptr<TParkedSession> Parked;  // empty once the claim has gone
    std::vector<TEndpoint> Endpoints;
  };
  std::map<std::string, TClaimed> FClaimed;  // by port name
  TCancelled FCancelled;
};

}  // namespace

std::string TNetworkAddress::Name() const { return cNetworkPortPrefix + Lower(At()); }

std::string TNetworkAddress::At() const {
  std::string at = Host.find(':') == std::string::npos ? Host : '[' + Host + ']';
  return at + ':' + std::to_string(Port);
}

bool IsNetworkPortName(const std::string& name) { return Lower(name.substr(0, cPrefixLength)) == cNetworkPortPrefix; }

std::optional<TNetworkAddress> NetworkAddress(const std::string& name, std::string& why) {
  const auto refuse = [&](const std::string& reason) {
    why = "\"" + name + "\" is no network port: " + reason +
          "; rfc2217://HOST:PORT expected, e.g. rfc2217://192.168.1.20:4001";
    return std::nullopt;
  };
  if (!IsNetworkPortName(name)) return refuse("it does not begin with rfc2217://");
  const std::string rest = name.substr(cPrefixLength);
  std::string host, port;
  if (!rest.empty() && rest[0] == '[') {  // an IPv6 address: [::1]:4001
    const std::size_t close = rest.find(']');
    if (close == std::string::npos) return refuse("the IPv6 address has no closing ]");
    if (rest.compare(close + 1, 1, ":") != 0) return refuse("no :PORT after the IPv6 address");
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
  } else {
    const std::size_t colon = rest.find(':');
    if (colon == std::string::npos) return refuse("no :PORT after the host");
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  if (host.empty()) return refuse("no host");
  if (host.size() > cLongestHost)
    return refuse("the host is longer than " + std::to_string(cLongestHost) + " characters");
  for (char c : host)
    if (!IsHostCharacter(c)) return refuse("the host holds a character no host name or address has");
  if (port.empty()) return refuse("no port number");
  for (char c : port)
    if (!std::isdigit(static_cast<unsigned char>(c))) return refuse("the port is not a number");
  const unsigned long number = port.size() > 5 ? 0 : std::stoul(port);
  if (number == 0 || number > 65535) return refuse("the port is not a number from 1 to 65535");
  why.clear();
  return TNetworkAddress{host, static_cast<uint16_t>(number)};
}

std::shared_ptr<TSerialPorts> NetworkSerialPorts(TCancelled cancelled) {
  return std::make_shared<TNetworkPorts>(std::move(cancelled));
}

TPortFindings CheckNetworkPort(const std::string& name) {
  const std::string network = "a network port: the server decides";
  const auto findings = [&](TFinding port, TFinding holders) {
    return TPortFindings{.Port = std::move(port),
                         .Access = {TFinding::Skipped, network + " who may use it"},
                         .Holders = std::move(holders),
                         .Services = {TFinding::Skipped, network + " what else may use it"}};
  };
  TClaimRefusal refusal;
  const auto address = NetworkAddress(name, refusal.Why);
  std::vector<TEndpoint> endpoints;
  std::vector<std::unique_ptr<TPortClaim>> holds;
  if (address) holds = ClaimEndpoints(*address, name, nullptr, endpoints, refusal);
  if (holds.empty()) {
    // Held on this machine (the refusal names by whom): its server and line
    // are not touched.
    if (refusal.HeldByAnother)
      return findings({TFinding::Skipped, "the port is held on this machine: nothing was sent to its server"},
                      {TFinding::Problem, refusal.Why});
    return findings({TFinding::Problem, refusal.Why}, {TFinding::Skipped, "no server to ask"});
  }
  std::string why;
  const std::string found = TNetworkLine::Inspect(*address, endpoints, nullptr, why);
  return findings(
      found.empty() ? TFinding{TFinding::Problem, why} : TFinding{TFinding::Ok, address->At() + ": " + found},
      {TFinding::Ok, "no other update of this machine holds it"});
}
