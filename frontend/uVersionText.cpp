/*
 * Puts the build's own constants in front of one line per firmware, fetched from the catalogue by
 * an index that runs from 1 to FirmwareCount() inclusive.
 */
#include "frontend/uVersionText.h"

#include "firmware/uNames.h"
#include "frontend/uVersion.h"

std::string VersionText(const std::string& program, const TCatalogue& catalogue) {
  std::string text = program + " " + cProgramVersion + "\ncommit " + cBuildCommit + ", built " + cBuildDate + "\n";
  for (int index = 1; index <= catalogue.FirmwareCount(); ++index) {
    TFirmware f;
    catalogue.GetFirmware(index, f);
    text += "carries " + EntryName(f.Header) + " (bootloader " + std::to_string(f.Header.zot_bl) + ")\n";
  }
  return text;
}
