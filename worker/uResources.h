#pragma once
// Data that a program carries inside itself, found by name without regard to case.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TResource {
  std::string Name;
  const uint8_t* Data = nullptr;
  std::size_t Size = 0;
};

class TResources {
public:
  explicit TResources(std::vector<TResource> resources) : FResources(std::move(resources)) {}
  // Null when there is no resource of that name.
  const TResource* Find(const std::string& name) const;

private:
  std::vector<TResource> FResources;
};
