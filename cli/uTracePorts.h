#pragma once
// A serial seam that shows every frame sent and received, as hex with its time.
#include <functional>
#include <memory>

#include "platform/uSerialPort.h"

class TTracePorts final : public TSerialPorts {
public:
  using TOut = std::function<void(const std::string& line)>;
  TTracePorts(std::shared_ptr<TSerialPorts> inner, TOut out) : FInner(std::move(inner)), FOut(std::move(out)) {}
  std::unique_ptr<TPortClaim> Claim(const std::string& name, TClaimRefusal& refusal) override {
    return FInner->Claim(name, refusal);
  }
  std::unique_ptr<TSerialLine> Open(const std::string& name, std::string& why) override;
  TDeviceIdentity Identify(const std::string& name) override { return FInner->Identify(name); }

private:
  std::shared_ptr<TSerialPorts> FInner;
  TOut FOut;
};
