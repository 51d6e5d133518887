#pragma once
// Display names of class, platform and print codes; "?" for a code without a row.
#include <cstdint>
#include <string>

#include "firmware/uFirmware.h"

// Classes 26135 and 26145 have three names, chosen by the print code
// (38, 39, any other); every other class ignores the print code.
std::string GetClassText(uint16_t classCode, uint16_t printCode);
std::string GetPlatformText(uint16_t platform);
std::string GetPrintText(uint16_t print);

// The code itself when it has a name, else 0xFFFF.
uint16_t CheckPlatform(uint16_t platform);
uint16_t CheckPrint(uint16_t print);

// An entry as people read it: "WLAN LM-153 V1.10", and its version alone: "1.10".
std::string EntryName(const TBl3FileHeader& header);
std::string EntryVersion(const TBl3FileHeader& header);
