#pragma once
// A firmware entry as JSON: the same fields in the record of runs and in
// the CLI's listings.
#include "common/uJson.h"
#include "firmware/uFirmware.h"

// name, version ("1.10"), bootloader and the SHA-256 of the stored bytes;
// open for more fields.
TJsonObject FirmwareJson(const TFirmware& firmware);

// The SHA-256 of the stored bytes in hex; "unknown" for an entry without them.
std::string FirmwareSha256(const TFirmware& firmware);
