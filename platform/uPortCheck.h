#pragma once
// What may keep a run from a port, found without opening it or sending it
// a byte. Each check gives the problem with what to do about it, or empty.
#include <optional>
#include <string>
#include <vector>

#include "platform/uPortList.h"

// Where the checks look on Linux, so that a test can stand a fake machine in.
struct TSystemView {
  std::string Proc = "/proc";
  std::string UdevData = "/run/udev/data";
  std::vector<std::string> UdevRules = {"/etc/udev/rules.d", "/run/udev/rules.d", "/usr/lib/udev/rules.d",
                                        "/lib/udev/rules.d"};
};

// The sentence for a device that is no serial line.
std::string NotASerialLine(const std::string& path);
// That sentence when the path is there and is no serial line (a file, a
// FIFO, /dev/null, /dev/watchdog), found without opening it; else empty.
std::string NoSerialLineProblem(const std::string& path);
// The device is there.
std::string PortPresenceProblem(const std::string& name);
// This user may open it for reading and writing.
std::string PortAccessProblem(const std::string& name);
// No other process has it open (those this user can see), by pid and
// program. On a pseudo-terminal the program that holds its master side
// plays the device, whatever program that is, and does not count.
std::string PortHolderProblem(const std::string& name, const TSystemView& view = {});
// No system service would take it over: ModemManager probing a USB adapter
// that the udev rules do not keep from it, brltty claiming the adapter's
// USB ids. adapter is null for a port that is no USB adapter.
std::string PortServiceProblem(const std::string& name, const TPortInfo* adapter, const TSystemView& view = {});

// Why a port that a run could not open cannot be opened, as far as the
// system tells: no such device, no permission (with what to do), held by
// another update. Empty when unknown.
std::string DescribePortProblem(const std::string& name);

// What one check found: fine, a problem (the text says what to do about
// it), or not looked at (the text says why).
struct TFinding {
  enum TState { Ok, Problem, Skipped };
  TState State = Skipped;
  std::string Text;
};

// Every side of a port that --check looks at, as its kind can see it.
struct TPortFindings {
  TFinding Port;      // it is there: a device, a server that answers
  TFinding Access;    // this user may use it
  TFinding Holders;   // no other program has it
  TFinding Services;  // no system service would take it over
};

// What a kind's checks are given by whoever asks for them.
class TPortCheckInputs {
public:
  virtual ~TPortCheckInputs() = default;
  virtual const TSystemView& View() const = 0;
  // The USB adapter that a port of this machine is on, if any.
  virtual std::optional<TPortInfo> AdapterOf(const std::string& port) const = 0;
};

// The checks above on a port of this machine; what needs the device is not
// asked of one that is not there.
TPortFindings CheckLocalPort(const std::string& name, const TPortCheckInputs& inputs);
