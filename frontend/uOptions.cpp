/*
 * Finds options by their prefix in the argument list and stores what they say in program-wide
 * settings.
 */
#include "frontend/uOptions.h"

#include "frontend/uFrontEndGlobals.h"
#include "worker/uGlobals.h"

namespace {

constexpr std::size_t cMaxValueLength = 1000;

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string GetParamValue(const std::vector<std::string>& args, const std::string& key,
                          const std::string& defaultValue) {
  for (const auto& arg : args) {
    // A bare key such as mf: counts as not given, and the search goes on to later arguments.
    if (arg.size() <= key.size()) continue;
    bool matches = true;
    for (std::size_t i = 0; i < key.size() && matches; ++i) matches = UpperAscii(arg[i]) == UpperAscii(key[i]);
    if (matches) return arg.substr(key.size(), cMaxValueLength);
  }
  return defaultValue;
}

void ReadOptions(const std::vector<std::string>& args, bool internalMode) {
  // Outside internal mode cc: and f: are ignored, leaving CheckClass and FileMode as they were.
  if (internalMode && GetParamValue(args, "cc:", "") == "-") CheckClass = false;
  // A value other than + or - changes nothing.
  if (GetParamValue(args, "mf:", "") == "+") ClearsMeasurements = true;
  if (GetParamValue(args, "mf:", "") == "-") ClearsMeasurements = false;
  if (internalMode) {
    FileMode = 1;
    if (GetParamValue(args, "f:", "-") == "+") FileMode = 2;
  }
}
