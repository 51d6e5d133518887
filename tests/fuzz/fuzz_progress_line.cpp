// Any bytes as an output line of the DFU tool.
#include <string>

#include "worker/uDfuToolProcedure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  int32_t done = 0, total = 0;
  ParseProgressLine(std::string(reinterpret_cast<const char*>(data), size), done, total);
  return 0;
}
