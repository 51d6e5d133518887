#pragma once
// A serial line whose replies are the fuzzer's bytes: each read takes one
// control byte (how many bytes this read brings, how long it took, or 0xFF:
// the line vanished) and then up to that many bytes of the input.
#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/uSerialPort.h"
#include "tests/support/uEventRecorder.h"
#include "tests/support/uVirtualClock.h"
#include "worker/uCommThread.h"

struct TFuzzInput {
  const uint8_t* Data;
  std::size_t Size;
  std::size_t Pos = 0;
};

class TFuzzLine final : public TSerialLine {
public:
  TFuzzLine(TFuzzInput& input, TClock& clock) : In(input), Clock(clock) {}
  bool Configure(int, std::string&) override { return true; }
  bool ClearErrors() override { return true; }
  bool Purge() override { return true; }
  TDeviceIdentity Device() const override { return "one device"; }
  bool Write(const uint8_t*, std::size_t n, std::size_t& written) override {
    written = n;
    return true;
  }
  bool Read(uint8_t* data, std::size_t n, std::size_t& got) override {
    got = 0;
    if (In.Pos >= In.Size) {
      Clock.Sleep(ReadTimeoutMs(n));
      return true;
    }
    const uint8_t control = In.Data[In.Pos++];
    if (control == 0xFF) return false;
    got = std::min({n, static_cast<std::size_t>(control % 64), In.Size - In.Pos});
    std::memcpy(data, In.Data + In.Pos, got);
    In.Pos += got;
    Clock.Sleep(control / 64 * 100u);
    return true;
  }

private:
  TFuzzInput& In;
  TClock& Clock;
};

class TFuzzPorts final : public TSerialPorts {
public:
  TFuzzPorts(TFuzzInput& input, std::shared_ptr<TVirtualClock> clock) : FInput(input), FClock(std::move(clock)) {}

  std::unique_ptr<TPortClaim> Claim(const std::string& name, TClaimRefusal&) override {
    return std::make_unique<TPortClaim>(Identify(name));
  }
  TDeviceIdentity Identify(const std::string&) override { return "one device"; }
  std::unique_ptr<TSerialLine> Open(const std::string&, std::string&) override {
    return std::make_unique<TFuzzLine>(FInput, *FClock);
  }

private:
  TFuzzInput& FInput;
  std::shared_ptr<TVirtualClock> FClock;
};

// Runs a worker of the given kind on the fuzzer's bytes until its final event.
template <class TWorker>
void RunOnFuzzBytes(const uint8_t* data, std::size_t size) {
  TFuzzInput input{data, size};
  auto clock = std::make_shared<TVirtualClock>();
  auto events = std::make_shared<TEventRecorder>();
  TWorkerSeams seams{events, std::make_shared<TFuzzPorts>(input, clock), clock, BuiltInCatalogue(),
                     std::make_shared<TConsoleRunner>(), nullptr};
  TCommThread::Create<TWorker>(seams, 0, "fuzz", nullptr);
  if (!events->WaitFinal() || events->Finals().size() != 1) __builtin_trap();
  while (TCommThread::RunningWorkers() > 0) std::this_thread::yield();
}
