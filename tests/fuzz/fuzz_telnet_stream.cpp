// Any bytes from a network serial server, in chunks of any size: the data
// taken out is never more than came, an answer never more than was asked.
#include <string>

#include "platform/rfc2217/uTelnetComPort.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t chunk = data[0] % 16 + 1;
  TTelnetComPort telnet;
  std::string taken, reply;
  for (std::size_t at = 1; at < size; at += chunk) telnet.Take(data + at, std::min(chunk, size - at), taken, reply);
  if (taken.size() > size || reply.size() > size) __builtin_trap();
  return 0;
}
