#include "platform/uSerialPort.h"

#include <map>

#include "platform/uPortKinds.h"

namespace {

// Each name goes to the ports of its kind. All are made at once: a run's
// thread and the front end may ask at the same time.
class TPortsByName final : public TSerialPorts {
public:
  explicit TPortsByName(const TCancelled& cancelled) {
    for (const TPortKind* kind : PortKinds()) FPorts[kind] = kind->Ports(cancelled);
  }
  std::unique_ptr<TPortClaim> Claim(const std::string& name, TClaimRefusal& refusal) override {
    return For(name).Claim(name, refusal);
  }
  std::unique_ptr<TSerialLine> Open(const std::string& name, std::string& why) override {
    return For(name).Open(name, why);
  }
  TDeviceIdentity Identify(const std::string& name) override { return For(name).Identify(name); }

private:
  TSerialPorts& For(const std::string& name) { return *FPorts.at(&PortKindOf(name)); }

  std::map<const TPortKind*, std::shared_ptr<TSerialPorts>> FPorts;
};

}  // namespace

std::shared_ptr<TSerialPorts> SystemSerialPorts(TCancelled cancelled) {
  return std::make_shared<TPortsByName>(cancelled);
}

std::unique_ptr<TSerialLine> OpenLeasedLine(TSerialPorts& ports, const std::string& name, const TPortClaim& lease,
                                            int baud, TOpenFailure& failure) {
  failure = {};
  const auto other = [&](const TDeviceIdentity& device) { return !device.empty() && device != lease.Device(); };
  // Opening alone may raise a terminal's modem lines: a name that already
  // leads elsewhere is not opened at all.
  if (other(ports.Identify(name))) {
    failure.OtherDevice = true;
    return nullptr;
  }
  auto line = ports.Open(name, failure.Why);
  if (!line) return nullptr;
  // The line's own device counts: the name may have changed since.
  if (line->Device() != lease.Device()) {
    failure.OtherDevice = true;
    return nullptr;
  }
  if (!line->Configure(baud, failure.Why)) return nullptr;
  return line;
}

TClaimRefusal PortInUse(const std::string& name, const std::string& holder) {
  const std::string inUse = "Serial port \"" + name + "\" is in use: ";
  if (!holder.empty()) return {.HeldByAnother = true, .Why = inUse + "held by " + holder + "."};
  return {.HeldByAnother = true, .Why = inUse + "another update is running on it, or another program holds it."};
}

std::string DeviceReplacedText(const std::string& name) {
  return "The logger on serial port \"" + name +
         "\" was unplugged or replaced during the update: the device there now is not the one the update began "
         "on. Plug in the logger that was being updated and start the update again.";
}
