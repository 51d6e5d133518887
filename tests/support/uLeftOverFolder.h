#pragma once
// A private folder as a process that died left it: a name of the shape
// given, a file inside, and the owner's mark, held by no one.
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/uTempFolder.h"

inline std::filesystem::path LeftOver(const std::filesystem::path& base, const std::string& name) {
  const std::filesystem::path folder = base / name;
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "zot_data.zip") << "x";
  std::ofstream(folder / cPrivateFolderMark);
  return folder;
}
