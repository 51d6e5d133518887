#pragma once
// zot-update-cli's whole program over a given firmware catalogue.
#include <memory>

#include "firmware/uFirmware.h"

int CliMain(int argc, char** argv, std::shared_ptr<const TCatalogue> catalogue);
