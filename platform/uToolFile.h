#pragma once
// A program file held open from the moment it is written until it has been
// started, so that what starts is the file written: on POSIX it is started
// through this descriptor (a file renamed into its place changes nothing);
// on Windows no one may write, rename or delete it while it is held.
#include <cstddef>
#include <cstdint>
#include <filesystem>

class TToolFile {
public:
  // Writes a new file (it must not exist yet) that only its owner may use.
  // Raises std::runtime_error, saying why, when it cannot.
  TToolFile(const std::filesystem::path& path, const uint8_t* data, std::size_t size);
  // Holds a program that is already there. Raises as above.
  explicit TToolFile(const std::filesystem::path& path);
  ~TToolFile();
  TToolFile(const TToolFile&) = delete;
  TToolFile& operator=(const TToolFile&) = delete;

  const std::filesystem::path& Path() const { return FPath; }
  // The open file: a descriptor on POSIX, a HANDLE on Windows.
  intptr_t Handle() const { return FHandle; }

private:
  std::filesystem::path FPath;
  intptr_t FHandle;
};
