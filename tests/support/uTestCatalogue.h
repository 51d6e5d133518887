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
