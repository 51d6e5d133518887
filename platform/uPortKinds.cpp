#include "platform/uPortKinds.h"

#include "platform/rfc2217/uNetworkPort.h"
#include "platform/uPortCheck.h"

namespace {

const TPortKind cNetworkPort{TLineKind::Network, IsNetworkPortName, false, nullptr, NetworkSerialPorts};

const TPortKind cLocalPort{TLineKind::Local, [](const std::string&) { return true; }, true, DescribePortProblem,
                           [](TCancelled) { return LocalSerialPorts(); }};

const std::vector<const TPortKind*> cPortKinds = {&cNetworkPort, &cLocalPort};

}  // namespace

const std::vector<const TPortKind*>& PortKinds() { return cPortKinds; }

const TPortKind& PortKindOf(const std::string& name) {
  for (const TPortKind* kind : cPortKinds)
    if (kind->OwnsName(name)) return *kind;
  return cLocalPort;
}
