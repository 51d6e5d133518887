// Any bytes as a firmware description file.
#include <sstream>

#include "firmware/uFirmwareInfo.h"

// Feeds the bytes to ReadFirmwareInfo as an in-memory file; conversion and I/O errors count as
// normal results, while another exception ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::istringstream file(std::string(reinterpret_cast<const char*>(data), size));
  TBl3FileHeader header;
  try {
    ReadFirmwareInfo(file, header);
  } catch (const EConvertError&) {
  } catch (const EInOutError&) {
  }
  return 0;
}
