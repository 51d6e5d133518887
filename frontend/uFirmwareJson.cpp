/*
 * Describes a firmware entry by its header fields and a hash computed anew from its stored bytes
 * at each call.
 */
#include "frontend/uFirmwareJson.h"

#include <cstdio>

#include "common/uSha256.h"
#include "firmware/uNames.h"

namespace {

// Two digits per byte keep leading zeros: 0x0A becomes 0a.
std::string Hex(const TSha256& digest) {
  std::string hex;
  for (uint8_t byte : digest) {
    char pair[3];
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

}  // namespace

TJsonObject FirmwareJson(const TFirmware& f) {
  const TBl3FileHeader& h = f.Header;
  TJsonObject json;
  json.Text("name", GetClassText(h.zot_class, h.zot_print)).Text("version", EntryVersion(h));
  json.Number("bootloader", h.zot_bl);
  // Without stored bytes the field is null here, not the word FirmwareSha256 returns.
  if (f.StoredData) json.Text("sha256", FirmwareSha256(f));
  else json.Null("sha256");
  return json;
}

std::string FirmwareSha256(const TFirmware& f) {
  return f.StoredData ? Hex(Sha256(f.StoredData, f.StoredSize)) : "unknown";
}
