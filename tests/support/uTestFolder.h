#pragma once
// A folder of this test process's own: CTest runs test processes side by
// side, so a fixed name would be shared between them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

inline std::filesystem::path TestFolder(const std::string& name) {
  return std::filesystem::path(::testing::TempDir()) / (name + "-" + std::to_string(::getpid()));
}
