#pragma once
// Serial ports that a network serial server (ser2net and the like) offers
// over TCP with RFC 2217, named "rfc2217://HOST:PORT". They stand behind the
// same seam as the machine's own ports.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/uSerialPort.h"

struct TNetworkAddress {
  std::string Host;  // a name or an address, IPv6 without its brackets
  uint16_t Port = 0;
  // "rfc2217://host:port", the host in lower case: one port, one name.
  std::string Name() const;
};

// Whether the name means a network port (it begins with "rfc2217://").
bool IsNetworkPortName(const std::string& name);
// The server's address, or nothing with why, for a person.
std::optional<TNetworkAddress> NetworkAddress(const std::string& name, std::string& why);

// Claim: a hold of this machine on the port's name; Open: connects,
// negotiates and waits for the server to acknowledge the line settings.
std::shared_ptr<TSerialPorts> NetworkSerialPorts();

// What a run's first open would meet, found without sending the logger a
// byte: the server reached, the option negotiated, the settings it
// acknowledged. Ok with what the server accepted, or the problem.
struct TNetworkPortCheck {
  bool Ok = false;
  std::string Text;
};
TNetworkPortCheck CheckNetworkPort(const std::string& name);

// The per-machine hold on a network port's name (from TNetworkAddress::Name).
std::unique_ptr<TPortClaim> ClaimNetworkPort(const std::string& name, std::string& why);
