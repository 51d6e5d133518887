#include "frontend/uTypedPorts.h"

#include <algorithm>
#include <sstream>

#include "platform/uAppendFile.h"
#include "platform/uSmallFile.h"

namespace fs = std::filesystem;

namespace {

bool FitsOnALine(const std::string& name) {
  return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) { return c == '\n' || c == '\r'; });
}

// Each name once, in their order, to at most cKept of them.
void AddNames(std::vector<std::string>& names, const std::vector<std::string>& more) {
  for (const auto& name : more) {
    if (names.size() == TTypedPorts::cKept) return;
    if (FitsOnALine(name) && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  }
}

// The names kept in file; none when there is no such file or it cannot be
// read. A link there was planted: the program writes none, and what it
// points at is not a list of ports.
std::vector<std::string> ReadNames(const fs::path& file) {
  std::string text;
  try {
    if (fs::is_symlink(file)) return {};
    text = ReadSmallFile(file);
  } catch (const std::exception&) {
    return {};
  }
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<std::string> names;
  AddNames(names, lines);
  return names;
}

}  // namespace

fs::path DefaultTypedPortsFile() { return UserStateFolder() / "zot-update" / "typed-ports"; }

TTypedPorts::TTypedPorts(fs::path file) : FFile(std::move(file)) {
  if (!FFile.empty()) FNames = ReadNames(FFile);
}

// Another window may have kept names since this one read them: the file's
// names come before this window's older ones, so that neither list is lost.
void TTypedPorts::Remember(const std::string& name) {
  if (!FitsOnALine(name)) return;
  std::vector<std::string> names{name};
  if (!FFile.empty()) AddNames(names, ReadNames(FFile));
  AddNames(names, FNames);
  FNames = std::move(names);
  if (FFile.empty()) return;
  std::string text;
  for (const auto& each : FNames) text += each + '\n';
  try {
    ReplaceWhole(FFile, text);
  } catch (const std::exception&) {
    // kept for this window only
  }
}
