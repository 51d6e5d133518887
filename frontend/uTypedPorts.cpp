#include "frontend/uTypedPorts.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/uAppendFile.h"
#include "platform/uSmallFile.h"

namespace fs = std::filesystem;

namespace {

bool FitsOnALine(const std::string& name) {
  return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) { return c == '\n' || c == '\r'; });
}

}  // namespace

fs::path DefaultTypedPortsFile() { return UserStateFolder() / "zot-update" / "typed-ports"; }

TTypedPorts::TTypedPorts(fs::path file) : FFile(std::move(file)) {
  if (FFile.empty()) return;
  std::string text;
  try {
    text = ReadSmallFile(FFile);
  } catch (const std::exception&) {
    return;  // none kept yet, or nothing readable: an empty list
  }
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line) && FNames.size() < cKept;)
    if (FitsOnALine(line) && std::find(FNames.begin(), FNames.end(), line) == FNames.end()) FNames.push_back(line);
}

void TTypedPorts::Remember(const std::string& name) {
  if (!FitsOnALine(name)) return;
  FNames.erase(std::remove(FNames.begin(), FNames.end(), name), FNames.end());
  FNames.insert(FNames.begin(), name);
  if (FNames.size() > cKept) FNames.resize(cKept);
  if (FFile.empty()) return;
  // Written beside and renamed over: a reader finds the old list or the new.
  std::error_code error;
  fs::create_directories(FFile.parent_path(), error);
  const fs::path next = FFile.string() + ".new";
  {
    std::ofstream out(next, std::ios::binary | std::ios::trunc);
    for (const auto& each : FNames) out << each << '\n';
    out.close();
    if (!out) {
      fs::remove(next, error);
      return;
    }
  }
  fs::rename(next, FFile, error);
  if (error) fs::remove(next, error);
}
