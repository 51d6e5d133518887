/*
 * Carries reads and writes straight to a simulated logger in the same process, with virtual time
 * in place of waiting. TSimPorts::Open hands out one TSimLine at a time; the line looks up the
 * device, the clock and the failure settings in the shared TSimPorts on each use, so a test can
 * change them while the line is open.
 */
#include "tests/support/uSimPort.h"

#include <algorithm>
#include <deque>

class TSimLine final : public TSerialLine {
public:
  explicit TSimLine(std::shared_ptr<TSimPorts> ports) : FPorts(std::move(ports)), FOpenedOn(FPorts->DeviceIdentity) {}
  ~TSimLine() override { FPorts->FOpen = false; }

  bool Configure(int baud, std::string& /*why*/) override {
    // The attempt is recorded before the checks, so refused ones count: with OpensAllowed at 2 the
    // third call returns false whatever became of the first two.
    FPorts->OpenBauds.push_back(baud);
    if (FPorts->RefusedBauds.count(baud) || Gone()) return false;
    if (FPorts->OpensAllowed >= 0 && static_cast<int>(FPorts->OpenBauds.size()) > FPorts->OpensAllowed) return false;
    Logger().LineSettings(baud, Now());
    return true;
  }

  bool ClearErrors() override { return !Gone(); }

  bool Purge() override {
    if (Gone()) return false;
    FInbox.clear();
    Logger().Purge(Now());
    return true;
  }

  bool Write(const uint8_t* data, std::size_t n, std::size_t& written) override {
    written = 0;
    if (Gone()) return false;
    FPorts->Writes.emplace_back(data, data + n);
    Logger().Receive(data, n, Now());
    written = n;
    return true;
  }

  bool Read(uint8_t* data, std::size_t n, std::size_t& got) override {
    got = 0;
    const uint64_t deadline = Now() + ReadTimeoutMs(n);
    for (;;) {
      Collect();
      while (got < n && !FInbox.empty()) {
        data[got++] = FInbox.front();
        FInbox.pop_front();
      }
      if (got == n) return true;
      if (Gone()) return false;
      const auto next = Logger().NextEventAt();
      // At time 100 with a time-out of 50, an event at 120 moves the clock to 120 and is
      // collected; with the next one at 170 the clock stops at 150 and the read succeeds with what
      // it has.
      if (!next || *next > deadline) {
        FPorts->FClock->AdvanceTo(deadline);
        return true;
      }
      // An event that is already due still moves the clock by one, so the loop cannot stand still.
      FPorts->FClock->AdvanceTo(std::max(*next, Now() + 1));
    }
  }

  TDeviceIdentity Device() const override { return FOpenedOn; }

private:
  TSimLogger& Logger() { return *FPorts->FDevice; }
  bool Gone() { return Logger().LineCut() || FPorts->Unplugged; }
  uint64_t Now() const { return FPorts->FClock->Now(); }
  void Collect() {
    const auto bytes = Logger().TakeOutput(Now());
    FInbox.insert(FInbox.end(), bytes.begin(), bytes.end());
  }

  std::shared_ptr<TSimPorts> FPorts;
  std::deque<uint8_t> FInbox;
  TDeviceIdentity FOpenedOn;  // the device behind the name at the open
};

std::unique_ptr<TSerialLine> TSimPorts::Open(const std::string& name, std::string& /*why*/) {
  if (name != PortName || FOpen || FDevice->LineCut() || Unplugged) return nullptr;
  FOpen = true;
  return std::make_unique<TSimLine>(shared_from_this());
}
