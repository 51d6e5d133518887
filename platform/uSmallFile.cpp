/*
 * Trims a bounded read to its first line; without a newline, npos keeps everything.
 */
#include "platform/uSmallFile.h"

#include <stdexcept>

std::string FirstLineOfSmallFile(const std::filesystem::path& path, std::size_t limit) {
  try {
    const std::string text = ReadSmallFile(path, limit);
    return text.substr(0, text.find('\n'));
  } catch (const std::runtime_error&) {
    return {};
  }
}
