// Any bytes, in reads of any length, as module bootloader frames: the power-on
// report first, then answers.
#include "tests/fuzz/uFuzzLine.h"
#include "worker/uExceptions1V0.h"
#include "worker/uKECommThread.h"

namespace {

class TFrameFuzzWorker final : public TKECommThread {
public:
  using TKECommThread::TKECommThread;

protected:
  void RunUpdate() override {
    FRxPos = 0;
    try {
      ReadPorBanner();
    } catch (const EZot&) {
      FRxPos = 0;
    }
    for (int answer = 0; answer < 8; ++answer) {
      try {
        FlashAnswer();
      } catch (const EZot&) {
        FRxPos = 0;
      }
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  RunOnFuzzBytes<TFrameFuzzWorker>(data, size);
  return 0;
}
