#pragma once
// The simulated logger attached in-process as a serial port, on virtual time:
// a read that waits advances the clock to the device's next output or to the
// read's time-out, whichever comes first.
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/uSerialPort.h"
#include "sim/uSimLogger.h"
#include "tests/support/uVirtualClock.h"

class TSimPorts final : public TSerialPorts, public std::enable_shared_from_this<TSimPorts> {
public:
  static constexpr const char* cPortName = "sim0";
  // The name under which the device answers.
  std::string PortName = cPortName;

  TSimPorts(std::shared_ptr<TSimLogger> device, std::shared_ptr<TVirtualClock> clock)
      : FDevice(std::move(device)), FClock(std::move(clock)) {}

  // One device, one run: every claim is granted.
  std::unique_ptr<TPortClaim> Claim(const std::string& name, TClaimRefusal&) override {
    return std::make_unique<TPortClaim>(Identify(name));
  }
  std::unique_ptr<TSerialLine> Open(const std::string& name, std::string& why) override;
  TDeviceIdentity Identify(const std::string& name) override { return name == PortName ? DeviceIdentity : ""; }

  // What tells the device behind the name; a test changes it to swap loggers.
  TDeviceIdentity DeviceIdentity = "sim device 1";
  // Another logger under the name, as a re-plug or a by-path link that
  // follows the socket makes it; a line open on the old one talks to the new.
  void Plug(std::shared_ptr<TSimLogger> device, TDeviceIdentity identity) {
    FDevice = std::move(device);
    DeviceIdentity = std::move(identity);
  }
  // The adapter pulled: its line hangs up, as a USB serial driver's does.
  bool Unplugged = false;

  // Baud rates at which the port cannot be configured.
  std::set<int> RefusedBauds;
  // How many lines can be configured at most; -1 for no limit.
  int OpensAllowed = -1;
  // The baud rate of every line opened and configured from the start,
  // successful or not; an open that found another device has none.
  std::vector<int> OpenBauds;
  // Every write, in order.
  std::vector<std::vector<uint8_t>> Writes;
  bool IsOpen() const { return FOpen; }
  TSimLogger& Device() { return *FDevice; }

private:
  friend class TSimLine;
  std::shared_ptr<TSimLogger> FDevice;
  std::shared_ptr<TVirtualClock> FClock;
  bool FOpen = false;
};
