#pragma once
// A directory of our own inside the user's temporary folder: a name no one
// can guess, owner-only access, removed with everything in it when the
// object goes.
#include <filesystem>

class TPrivateTempDir {
public:
  // Raises std::runtime_error when the directory cannot be made.
  TPrivateTempDir();
  ~TPrivateTempDir();
  TPrivateTempDir(const TPrivateTempDir&) = delete;
  TPrivateTempDir& operator=(const TPrivateTempDir&) = delete;

  const std::filesystem::path& Path() const { return FPath; }

private:
  std::filesystem::path FPath;
};
