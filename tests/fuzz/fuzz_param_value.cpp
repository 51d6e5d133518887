// Any bytes as a command line: NUL-separated arguments, the first one the key.
#include <string>
#include <vector>

#include "frontend/uOptions.h"

// Splits the input into arguments at NUL bytes, looks up the first as a key among the rest, and
// traps on a value longer than 1000 characters.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  // The last argument has no NUL after it; pushing it even when empty keeps args.front() valid for
  // input of size zero.
  args.push_back(current);
  const std::string key = args.front();
  args.erase(args.begin());
  const std::string value = GetParamValue(args, key, "default");
  if (value.size() > 1000) __builtin_trap();
  ReadOptions(args, !key.empty() && key[0] == 'i');
  return 0;
}
