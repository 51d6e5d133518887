#pragma once
// The serial seam: opening a port by name and the few synchronous operations
// that the worker performs on it, all from one thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/uCancelled.h"

// What tells a device from another that takes its name later (a logger
// swapped on a USB socket whose by-path name stays): on POSIX the node's
// device number and inode and, for a USB device, the bus and device number
// of its enumeration, which are new on every plug-in; on Windows the device
// instance and its arrival. Empty where there is no device, and on Windows
// where the system does not tell.
using TDeviceIdentity = std::string;

// One open line. Opened, it has changed nothing of the device; Configure
// makes it 8 data bits, no parity, 1 stop bit, no flow control, DTR raised,
// at a baud rate. Closing is destruction, and leaves the device as it was
// but for what Configure changed.
class TSerialLine {
public:
  virtual ~TSerialLine() = default;
  // The line settings at baud, as above; false with why (the far side's
  // words, if any) when the device refuses one of them.
  virtual bool Configure(int baud, std::string& why) = 0;
  // Fetches and discards the line's error state; false when the line failed.
  virtual bool ClearErrors() = 0;
  // Throws away unread input and unsent output; false when the line failed.
  virtual bool Purge() = 0;
  // Writes up to n bytes within about n ms; false when the line failed.
  virtual bool Write(const uint8_t* data, std::size_t n, std::size_t& written) = 0;
  // Waits at most n + 200 ms in all for n bytes and returns with what came;
  // false when the line failed (vanished), never a busy wait.
  virtual bool Read(uint8_t* data, std::size_t n, std::size_t& got) = 0;
  // The device this line was opened on, taken from the open line itself, not
  // from its name, which may lead elsewhere by now.
  virtual TDeviceIdentity Device() const = 0;
};

// A run's lease on a port: taken when the run first opens it and held to
// the run's end, apart from the line itself (also while the line is closed
// for the DFU tool, and across a start-over). While it lives no second
// updater can use the port, and every open of the run reaches the device
// it names or none (OpenLeasedLine). Releasing is destruction.
class TPortClaim {
public:
  explicit TPortClaim(TDeviceIdentity device) : FDevice(std::move(device)) {}
  virtual ~TPortClaim() = default;
  // The device that was claimed, as it was when the claim was taken.
  const TDeviceIdentity& Device() const { return FDevice; }
  // A worker of the run has ended: what is kept open from one line to the
  // next (a network server's connection) goes, so that a start-over meets
  // the port as a new run would. The claim itself holds.
  virtual void LetLineGo() {}
  // The claimed device by a name that leads to it alone while the claim
  // holds, for a program the run starts (the DFU tool) to open; empty where
  // the system gives none, and the program then gets the port's own name.
  virtual std::string NameForProgram() const { return {}; }

private:
  TDeviceIdentity FDevice;
};

// Why a port could not be claimed.
struct TClaimRefusal {
  // Held as an update holds it: by another update of this machine, or by a
  // program that locks ports the same way.
  bool HeldByAnother = false;
  // The holder is known to run a program that is no updater of ours: it
  // writes no module, and is named without a word of an update.
  bool HolderIsNoUpdate = false;
  // For a person: that another update or program holds the port, or what is
  // wrong with a network port's name; empty where the port itself is the
  // problem (missing, no access), which Open then meets.
  std::string Why;
};

class TSerialPorts {
public:
  virtual ~TSerialPorts() = default;
  // The port claimed for this run, or null and why not.
  virtual std::unique_ptr<TPortClaim> Claim(const std::string& name, TClaimRefusal& refusal) = 0;
  // The line, opened without a change to the device (no line setting, no
  // modem line, no exclusive mode), or null when the port cannot be
  // opened; why then holds what the port's far side said (a network
  // server's words), or stays empty. The caller holds the port's claim;
  // a run opens through OpenLeasedLine.
  virtual std::unique_ptr<TSerialLine> Open(const std::string& name, std::string& why) = 0;
  // The device that the name leads to now, found without opening it: all
  // there is to check before a program that opens the port by its name
  // (the DFU tool) gets it. A line of our own tells its device itself.
  virtual TDeviceIdentity Identify(const std::string& name) = 0;
};

// Why a leased open gave no line.
struct TOpenFailure {
  // The name leads to another device than the lease's: it was left as it was.
  bool OtherDevice = false;
  // What the port's far side said, if anything.
  std::string Why;
};

// The leased device's line, configured at baud: its identity is compared
// with the lease's before the open and again on the open line, before
// anything is set. Another device is closed untouched. Null with why.
std::unique_ptr<TSerialLine> OpenLeasedLine(TSerialPorts& ports, const std::string& name, const TPortClaim& lease,
                                            int baud, TOpenFailure& failure);

// The refusal of a port held as an update holds it:
// "Serial port "NAME" is in use: ...", naming the holder where it is known
// ("held by " + holder, shown as it is).
TClaimRefusal PortInUse(const std::string& name, const std::string& holder = {});
// The sentence of a port whose device is no longer the one claimed.
std::string DeviceReplacedText(const std::string& name);

// The machine's own serial ports (termios on POSIX, the communications API
// on Windows).
std::shared_ptr<TSerialPorts> LocalSerialPorts();
// Every port a name can mean: the machine's own, and "rfc2217://HOST:PORT"
// for a port of a network serial server, whose waits end early once
// cancelled says so (null: never).
std::shared_ptr<TSerialPorts> SystemSerialPorts(TCancelled cancelled = nullptr);

// What a port name means on this platform, e.g. "ttyUSB0" -> "/dev/ttyUSB0".
std::string SerialDevicePath(const std::string& name);

// The total time-out of a read of n bytes, in milliseconds.
constexpr uint32_t ReadTimeoutMs(std::size_t n) { return static_cast<uint32_t>(n) + 200; }
