/*
 * Fetches firmware for a write run by its catalogue index.
 */
#include "worker/uWriteRun.h"

#include "worker/uExceptions1V0.h"
#include "worker/uWorkerSeams.h"

TFirmware TWriteRun::Firmware(int32_t index) const {
  TFirmware firmware;
  // A failed lookup raises, so the unfilled local is not returned.
  if (!Seams().Catalogue->GetFirmware(index, firmware))
    throw EZot(cEX_NO_UPDATE, "entry " + std::to_string(index) + " is gone");
  return firmware;
}
