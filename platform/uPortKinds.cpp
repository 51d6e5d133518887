/*
 * Holds the table of port kinds and finds a name's row by asking each kind in turn whether it owns
 * the name. Callers then work through the row's function pointers, so one that may be null must be
 * tested before the call, as PortNameProblem does.
 */
#include "platform/uPortKinds.h"

#include "platform/rfc2217/uNetworkPort.h"
#include "platform/uPortCheck.h"

namespace {

const TPortKind cNetworkPort{
    .Line = TLineKind::Network,
    .OwnsName = IsNetworkPortName,
    .Prefix = cNetworkPortPrefix,
    .NameProblem =
        [](const std::string& name) {
          std::string why;
          NetworkAddress(name, why);
          return why;
        },
    .Completion = TNameCompletion::Prefix,
    .OutsideToolMayOpen = false,
    .DescribeFailedOpen = nullptr,
    .Check = [](const std::string& name, const TPortCheckInputs&) { return CheckNetworkPort(name); },
    .Ports = NetworkSerialPorts,
};

const TPortKind cLocalPort{
    .Line = TLineKind::Local,
    .OwnsName = [](const std::string&) { return true; },
    .Prefix = nullptr,
    .NameProblem = nullptr,
    .Completion = TNameCompletion::ListedPorts,
    .OutsideToolMayOpen = true,
    .DescribeFailedOpen = DescribePortProblem,
    .Check = CheckLocalPort,
    .Ports = [](TCancelled) { return LocalSerialPorts(); },
};

const std::vector<const TPortKind*> cPortKinds = {&cNetworkPort, &cLocalPort};

}  // namespace

const std::vector<const TPortKind*>& PortKinds() { return cPortKinds; }

// Returns the row itself, not a copy: TPortsByName looks its ports up by the row's address.
const TPortKind& PortKindOf(const std::string& name) {
  for (const TPortKind* kind : cPortKinds)
    if (kind->OwnsName(name)) return *kind;
  return cLocalPort;
}

std::string PortNameProblem(const std::string& name) {
  const TPortKind& kind = PortKindOf(name);
  return kind.NameProblem ? kind.NameProblem(name) : std::string();
}
