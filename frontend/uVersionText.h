#pragma once
// What a support call asks first: the program's version, the commit and
// date it was built from, and the firmware it carries.
#include <string>

#include "firmware/uFirmware.h"

// "zot-update 0.1.0\ncommit ..., built ...\ncarries WLAN LM-153 V1.10 (bootloader 4)\n"
std::string VersionText(const std::string& program, const TCatalogue& catalogue);
