/*
 * Takes the place of sysfs from the environment, an empty SYSFS_PATH counting as unset, and
 * reduces ListSerialPorts' entries to names.
 */
#include "platform/uPortList.h"

#include <cstdlib>

std::string SysfsRoot() {
  const char* root = std::getenv("SYSFS_PATH");
  return root && *root ? root : "/sys";
}

std::vector<std::string> GetSerialPorts(const std::string& sysfsRoot) {
  std::vector<std::string> names;
  for (const auto& port : ListSerialPorts(sysfsRoot)) names.push_back(port.Name);
  return names;
}
