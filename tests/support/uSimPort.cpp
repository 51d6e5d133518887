#include "tests/support/uSimPort.h"

#include <algorithm>
#include <deque>

class TSimLine final : public TSerialLine {
public:
  explicit TSimLine(std::shared_ptr<TSimPorts> ports) : FPorts(std::move(ports)) {}
  ~TSimLine() override { FPorts->FOpen = false; }

  bool ClearErrors() override { return !Device().LineCut(); }

  bool Purge() override {
    if (Device().LineCut()) return false;
    FInbox.clear();
    Device().Purge(Now());
    return true;
  }

  bool Write(const uint8_t* data, std::size_t n, std::size_t& written) override {
    written = 0;
    if (Device().LineCut()) return false;
    FPorts->Writes.emplace_back(data, data + n);
    Device().Receive(data, n, Now());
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
      if (Device().LineCut()) return false;
      const auto next = Device().NextEventAt();
      if (!next || *next > deadline) {
        FPorts->FClock->AdvanceTo(deadline);
        return true;
      }
      FPorts->FClock->AdvanceTo(std::max(*next, Now() + 1));
    }
  }

private:
  TSimLogger& Device() { return *FPorts->FDevice; }
  uint64_t Now() const { return FPorts->FClock->Now(); }
  void Collect() {
    const auto bytes = Device().TakeOutput(Now());
    FInbox.insert(FInbox.end(), bytes.begin(), bytes.end());
  }

  std::shared_ptr<TSimPorts> FPorts;
  std::deque<uint8_t> FInbox;
};

std::unique_ptr<TSerialLine> TSimPorts::Open(const std::string& name, int baud, std::string& /*why*/) {
  OpenBauds.push_back(baud);
  if (name != PortName || FOpen || RefusedBauds.count(baud) || FDevice->LineCut()) return nullptr;
  if (OpensAllowed >= 0 && static_cast<int>(OpenBauds.size()) > OpensAllowed) return nullptr;
  FOpen = true;
  FDevice->LineSettings(baud, FClock->Now());
  return std::make_unique<TSimLine>(shared_from_this());
}
