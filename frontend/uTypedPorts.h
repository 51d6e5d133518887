#pragma once
// Port names that a user typed for runs (a network server's port, a device
// the list does not find), kept for the next start in the program's own
// state folder beside the record of runs: never in the user's settings,
// which the program only reads.
#include <filesystem>
#include <string>
#include <vector>

// <state folder>/zot-update/typed-ports, one name a line, the newest first.
std::filesystem::path DefaultTypedPortsFile();

class TTypedPorts {
public:
  static constexpr std::size_t cKept = 8;

  // file: where the names are kept; empty: nothing is kept.
  explicit TTypedPorts(std::filesystem::path file);

  // The names, the newest first.
  const std::vector<std::string>& Names() const { return FNames; }
  // Puts the name first, then the names the file holds now (another
  // window's among them), then this one's older names, and writes the file
  // anew; a name that could not stand on a line of its own is not kept.
  // Remembering is a convenience: a file that cannot be written changes
  // nothing else.
  void Remember(const std::string& name);

private:
  std::filesystem::path FFile;
  std::vector<std::string> FNames;
};
