/*
 * Finds leftover private folders by the shape of their names and hands them to RemoveIfOwnerGone,
 * which decides whether they go. RemoveLeftOverPrivateFolders walks the candidate bases, skips
 * those TempBaseProblem objects to, and gathers the lines that come back from each.
 */
#include "platform/uTempFolder.h"

#include <algorithm>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool IsDigit(fs::path::value_type c) { return c >= '0' && c <= '9'; }
bool IsLetterOrDigit(fs::path::value_type c) { return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool HasPrivateFolderName(const fs::path& folder) {
  const fs::path::string_type name = folder.filename().native();
  const fs::path::string_type prefix = fs::path(cPrivateFolderPrefix).native();
  const std::size_t random = cPrivateFolderRandomLength;
  // The 2 is one digit at least and the dash: with a random part of 6, the shortest name has 11 +
  // 2 + 6 = 19 characters.
  if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + 2 + random) return false;
  // Counted from the end because the process id varies in length; in that 19-character name the
  // dash is at 12.
  const std::size_t dash = name.size() - random - 1;
  if (name[dash] != '-') return false;
  for (std::size_t i = prefix.size(); i < dash; ++i)
    if (!IsDigit(name[i])) return false;
  for (std::size_t i = dash + 1; i < name.size(); ++i)
    if (!IsLetterOrDigit(name[i])) return false;
  return true;
}

std::vector<std::string> RemoveLeftOvers(const fs::path& base) {
  std::vector<std::string> left;
  std::error_code error;
  fs::directory_iterator entries(base, error);
  if (error) return left;  // not even a way to read it: the next start tries again
  for (const auto& entry : entries)
    if (HasPrivateFolderName(entry.path()))
      std::ranges::move(RemoveIfOwnerGone(entry.path()), std::back_inserter(left));
  return left;
}

std::vector<std::string> RemoveLeftOverPrivateFolders() {
  std::vector<std::string> left;
  for (const auto& base : TempBaseCandidates())
    if (TempBaseProblem(base).empty()) std::ranges::move(RemoveLeftOvers(base), std::back_inserter(left));
  return left;
}
