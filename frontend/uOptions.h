#pragma once
// The command-line options mf:, cc: and f: (no toolkit in here).
#include <string>
#include <vector>

// The value of the first argument that begins with key (letters compared
// without regard to case) and is longer than it: the rest of the argument, at
// most 1000 characters; else the default.
std::string GetParamValue(const std::vector<std::string>& args, const std::string& key,
                          const std::string& defaultValue);

// Sets CheckClass, ClearsMeasurements and FileMode from the arguments (the
// program's own path not among them), in the order the program reads them.
void ReadOptions(const std::vector<std::string>& args, bool internalMode);
