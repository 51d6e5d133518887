#pragma once
// The kinds of port a run may be given, one row each: which names are its
// own, where its line runs, whether an outside tool can open it by its
// name, how a failed open is explained and which ports serve it. A new kind
// of port is a new row.
#include <memory>
#include <string>
#include <vector>

#include "platform/uCancelled.h"
#include "platform/uSerialPort.h"

// Where the logger's line runs: on this computer, or behind a network
// serial server (what a person should check differs).
enum class TLineKind { Local, Network };

struct TPortKind {
  TLineKind Line;
  bool (*OwnsName)(const std::string& name);
  // The DFU tool opens its port by name, as the system knows it.
  bool OutsideToolMayOpen;
  // Why an open failed, as far as the system tells; null when the open's
  // own words say it all.
  std::string (*DescribeFailedOpen)(const std::string& name);
  std::shared_ptr<TSerialPorts> (*Ports)(TCancelled cancelled);
};

// Every kind, in the order names are tried: the last, the machine's own
// serial ports, takes every name no other kind owns.
const std::vector<const TPortKind*>& PortKinds();
// The kind whose name it is.
const TPortKind& PortKindOf(const std::string& name);
