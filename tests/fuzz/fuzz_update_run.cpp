// Any bytes as the logger's replies (and the module's frames) to a whole update run.
#include "tests/fuzz/uFuzzLine.h"
#include "worker/uKECommThread.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  RunOnFuzzBytes<TKECommThread>(data, size);
  return 0;
}
