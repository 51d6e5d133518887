/*
 * Looks up the key intern in the [General] section of an INI-style file in the user's
 * configuration folder. The lines are walked in order and the first match gives its trimmed value;
 * without a file or a match the result is nullopt.
 */
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "platform/uInternalMode.h"
#include "platform/uSmallFile.h"

namespace {

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::string ConfigFolder() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config";
}

}  // namespace

std::optional<std::string> ReadInternalMarker() {
  const std::filesystem::path path = ConfigFolder() + "/Tessarin/Zot.conf";
  std::error_code missing;
  // symlink_status does not follow a link, so even a dangling one counts as present.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, missing))) return std::nullopt;
  std::istringstream file(ReadSmallFile(path));
  bool general = false;
  for (std::string line; std::getline(file, line);) {
    line = Trimmed(line);
    if (!line.empty() && line.front() == '[') {
      general = line == "[General]";
      continue;
    }
    // "intern=" gives an empty string, which is not nullopt.
    const auto equals = line.find('=');
    if (general && equals != std::string::npos && Trimmed(line.substr(0, equals)) == "intern")
      return Trimmed(line.substr(equals + 1));
  }
  return std::nullopt;
}
