#pragma once
// Files that come from outside (a firmware description file, the user's
// configuration) are read only when they are regular files of a sensible
// size: a FIFO would hang the reader, a device could feed it without end.
#include <cstddef>
#include <filesystem>
#include <string>

constexpr std::size_t cMaxSmallFile = 1024 * 1024;

// The whole file. Raises std::runtime_error with a sentence that says why
// not: missing, unreadable, not a regular file, or larger than the limit.
std::string ReadSmallFile(const std::filesystem::path& path, std::size_t limit = cMaxSmallFile);

// The first line of a small regular file such as a sysfs or /proc
// attribute, without its line end; empty when there is no such file (or it
// is a FIFO, a device, or larger than limit).
std::string FirstLineOfSmallFile(const std::filesystem::path& path, std::size_t limit = 4096);
