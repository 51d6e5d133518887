#pragma once
// A catalogue of one built-in entry, for runs against firmware that the
// program does not ship.
#include <memory>
#include <vector>

#include "firmware/uFirmware.h"

// The entry's bytes are `bytes`, which must outlive the catalogue; both sizes
// are their length.
inline std::shared_ptr<const TCatalogue> OneEntryCatalogue(const TBl3FileHeader& header,
                                                           const std::vector<uint8_t>& bytes = {}) {
  TFirmware entry;
  entry.Header = header;
  entry.ImageSize = entry.StoredSize = static_cast<uint32_t>(bytes.size());
  entry.StoredData = bytes.empty() ? nullptr : bytes.data();
  return std::make_shared<const TCatalogue>(std::vector<TFirmware>{entry});
}

// A kind-5 entry for the simulator's DFU mode (--module-kind 5), and a
// 5000-byte package for it.
inline const TBl3FileHeader cKind5TestHeader{26153, 2, 1, 18, 31, "test", 5, 0};

inline std::vector<uint8_t> Kind5TestPackage() {
  std::vector<uint8_t> package(5000);
  for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<uint8_t>(i * 7);
  return package;
}
