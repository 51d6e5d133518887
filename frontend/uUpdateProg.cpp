#include "frontend/uUpdateProg.h"

#include <cstddef>

// The stand-in DFU tool, compiled in by the build.
extern const unsigned char UpdateProg[];
extern const std::size_t UpdateProg_size;

std::shared_ptr<const TResources> ProgramResources() {
  static const auto resources =
      std::make_shared<const TResources>(std::vector<TResource>{{"UPDATE_PROG", UpdateProg, UpdateProg_size}});
  return resources;
}
