#pragma once
// Files that grow by whole records, and where a user's programs keep them.
#include <filesystem>
#include <string>

// Appends bytes in one write, under an exclusive lock, and flushes them to
// the disk before it returns: records of processes appending at once never
// interleave. Makes the file (readable by its owner alone) and its folders
// when missing. Raises std::runtime_error, saying why, when it cannot.
void AppendWhole(const std::filesystem::path& file, const std::string& bytes);

// Where a user's programs keep state: $XDG_STATE_HOME, else ~/.local/state
// (POSIX); the local application data folder (Windows).
std::filesystem::path UserStateFolder();
