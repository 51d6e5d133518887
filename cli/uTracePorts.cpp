/*
 * Wraps a serial line opened through the inner ports so that its traffic is also told, as text, to
 * one output function. Open makes the wrapper, whose Configure, Write and Read call the inner line
 * first and then report what it did, handing its result back unchanged. Clearing errors and
 * purging pass through without a trace.
 */
#include "cli/uTracePorts.h"

#include <cstdio>
#include <string>

namespace {

std::string Hex(const uint8_t* data, std::size_t n) {
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%s%02X", i ? " " : "", data[i]);
    text += digits;
  }
  return text;
}

// Holds the output function by reference, so a line must not outlive the TTracePorts that opened
// it.
class TTraceLine final : public TSerialLine {
public:
  TTraceLine(std::unique_ptr<TSerialLine> inner, std::string name, TTracePorts::TOut& out)
      : FInner(std::move(inner)), FName(std::move(name)), FOut(out) {}
  // Runs before FInner is destroyed: the close is told while the inner line still exists.
  ~TTraceLine() override { FOut("close"); }

  bool Configure(int baud, std::string& why) override {
    const bool ok = FInner->Configure(baud, why);
    const std::string failure = why.empty() ? ": failed" : ": failed: " + why;
    FOut("open " + FName + " at " + std::to_string(baud) + " baud" + (ok ? "" : failure));
    return ok;
  }

  bool ClearErrors() override { return FInner->ClearErrors(); }
  bool Purge() override { return FInner->Purge(); }
  TDeviceIdentity Device() const override { return FInner->Device(); }

  bool Write(const uint8_t* data, std::size_t n, std::size_t& written) override {
    const bool ok = FInner->Write(data, n, written);
    // Shows the bytes the inner line counted as written, not the n asked for.
    FOut("> " + Hex(data, written) + (ok ? "" : "  (write failed)"));
    return ok;
  }

  bool Read(uint8_t* data, std::size_t n, std::size_t& got) override {
    const bool ok = FInner->Read(data, n, got);
    // A read that succeeds without bytes is left out, so idle waiting adds no lines.
    if (got > 0 || !ok) FOut("< " + Hex(data, got) + (ok ? "" : "  (read failed)"));
    return ok;
  }

private:
  std::unique_ptr<TSerialLine> FInner;
  std::string FName;
  TTracePorts::TOut& FOut;
};

}  // namespace

// A line is shown as open once it is configured: an open that found
// another device shows only its close.
std::unique_ptr<TSerialLine> TTracePorts::Open(const std::string& name, std::string& why) {
  auto line = FInner->Open(name, why);
  if (!line) {
    FOut("open " + name + (why.empty() ? ": failed" : ": failed: " + why));
    return nullptr;
  }
  return std::make_unique<TTraceLine>(std::move(line), name, FOut);
}
