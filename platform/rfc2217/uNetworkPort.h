#pragma once
// Serial ports that a network serial server (ser2net and the like) offers
// over TCP with RFC 2217, named "rfc2217://HOST:PORT". They stand behind the
// same seam as the machine's own ports.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/uPortCheck.h"
#include "platform/uSerialPort.h"

struct TNetworkAddress {
  std::string Host;  // a name or an address, IPv6 without its brackets
  uint16_t Port = 0;
  // "rfc2217://host:port", the host in lower case: one port, one name.
  std::string Name() const;
  // "host:port", "[::1]:4001": the server, for a person.
  std::string At() const;
};

// What a network port's name begins with, in any case.
inline constexpr char cNetworkPortPrefix[] = "rfc2217://";
// Whether the name means a network port (it begins with the prefix).
bool IsNetworkPortName(const std::string& name);
// The server's address, or nothing with why, for a person.
std::optional<TNetworkAddress> NetworkAddress(const std::string& name, std::string& why);

// Claim: a hold of this machine on every address that the port's host
// stands for, so that any spelling of one server meets the same hold; Open:
// connects to those addresses alone, negotiates and waits for the server to
// acknowledge the line settings.
std::shared_ptr<TSerialPorts> NetworkSerialPorts(TCancelled cancelled = nullptr);

// What a run's first open would meet, found without changing the logger's
// line: whether an update or a program of this machine holds the port, and
// who (then nothing is sent at all), else the server reached (the port),
// the option negotiated and the line's current settings asked for, not set.
// Who may use it and what else may is the server's to decide.
TPortFindings CheckNetworkPort(const std::string& name);

// The per-machine hold on one endpoint of a server (key: its text, one
// for the whole loopback), said as the port's name in why when another has
// it, with the holder's user and process where the system tells them.
std::unique_ptr<TPortClaim> ClaimNetworkPort(const std::string& key, const std::string& name,
                                             TClaimRefusal& refusal);
