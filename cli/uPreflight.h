#pragma once
// zot-update-cli --check: everything that can be known before a run without
// sending the port a byte, one line per check with the problem's fix.
#include <ostream>
#include <string>

#include "firmware/uFirmware.h"
#include "platform/uPortCheck.h"

// The exit status of the first check that fails, in check order.
constexpr int cCheckOk = 0;
constexpr int cCheckNoPort = 80;
constexpr int cCheckNoAccess = 81;
constexpr int cCheckHeld = 82;
constexpr int cCheckService = 83;
constexpr int cCheckFirmware = 84;

// Why an entry of the catalogue would not reach a module whole, or empty:
// stored bytes that do not inflate to the image, an image that fails the
// bootloader's own check.
std::string FirmwareProblem(const TCatalogue& catalogue);

// Runs every check, prints them (as one JSON object with json) and gives
// the exit status.
int RunPreflight(const std::string& port, const TCatalogue& catalogue, bool json, std::ostream& out,
                 const TSystemView& view = {});
