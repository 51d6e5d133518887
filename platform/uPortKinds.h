#pragma once
// The kinds of port a run may be given, one row each: which names are its
// own and how they begin, where its line runs, whether an outside tool can
// open it by its name, how a failed open is explained, what --check looks
// at, what a shell's completion offers and which ports serve it. A new kind
// of port is a new row.
#include <memory>
#include <string>
#include <vector>

#include "platform/uCancelled.h"
#include "platform/uPortCheck.h"
#include "platform/uSerialPort.h"

// Where the logger's line runs: on this computer, or behind a network
// serial server (what a person should check differs).
enum class TLineKind { Local, Network };

// What a shell's completion offers while a port of the kind is typed.
enum class TNameCompletion {
  ListedPorts,  // the ports --list-ports gives, and files for a path
  Prefix,       // the kind's prefix, to be gone on from
};

struct TPortKind {
  TLineKind Line;
  bool (*OwnsName)(const std::string& name);
  // What each of its names begins with (in any case); null for the kind
  // that takes the names no other kind owns.
  const char* Prefix;
  // Why a name it owns cannot name a port, for a person; null when every
  // name it owns can be tried.
  std::string (*NameProblem)(const std::string& name);
  TNameCompletion Completion;
  // The DFU tool opens its port by name, as the system knows it.
  bool OutsideToolMayOpen;
  // Why an open failed, as far as the system tells; null when the open's
  // own words say it all.
  std::string (*DescribeFailedOpen)(const std::string& name);
  // What keeps a run from the port, found without sending the logger a byte.
  TPortFindings (*Check)(const std::string& name, const TPortCheckInputs& inputs);
  std::shared_ptr<TSerialPorts> (*Ports)(TCancelled cancelled);
};

// Every kind, in the order names are tried: the last, the machine's own
// serial ports, takes every name no other kind owns.
const std::vector<const TPortKind*>& PortKinds();
// The kind whose name it is.
const TPortKind& PortKindOf(const std::string& name);
// Why the name cannot name a port of its kind, for a person; empty when it
// can be tried.
std::string PortNameProblem(const std::string& name);
