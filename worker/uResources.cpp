/*
 * Finds a resource by a linear search in which the first matching name wins; the pointer returned
 * leads into FResources and lives no longer than that vector.
 */
#include "worker/uResources.h"

#include <algorithm>
#include <cctype>

namespace {

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

const TResource* TResources::Find(const std::string& name) const {
  for (const auto& resource : FResources)
    if (SameIgnoringCase(resource.Name, name)) return &resource;
  return nullptr;
}

