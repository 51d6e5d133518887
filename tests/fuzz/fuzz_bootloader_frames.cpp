// Any bytes, in reads of any length, as module bootloader frames: the power-on
// report first, then answers.
#include <atomic>
#include <memory>

#include "tests/fuzz/uFuzzLine.h"
#include "tests/support/uRecordingRun.h"
#include "worker/uExceptions1V0.h"
#include "worker/uFlashProcedure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  TFuzzInput input{data, size};
  auto clock = std::make_shared<TVirtualClock>();
  std::atomic<bool> cancel{false};
  TFuzzLine line(input, *clock);
  TRecordingRun run(clock, line);
  // A receive that raises ends its run, and a frame partly read with it:
  // each try begins on a link of its own.
  auto tryOnce = [&](auto step) {
    TBootFrameLink link(line, *clock, [&cancel] { return cancel.load(); });
    TFlashProcedure flash(run, link);
    try {
      step(flash);
    } catch (const EZot&) {
    }
  };
  tryOnce([](TFlashProcedure& flash) { flash.ReadPorBanner(); });
  for (int answer = 0; answer < 8; ++answer) tryOnce([](TFlashProcedure& flash) { flash.FlashAnswer(); });
  return 0;
}
