#pragma once
// The adapter's identity for ports that the serial device map names.
#include <vector>

#include "platform/uPortList.h"

// Fills in what SetupAPI tells of each port's adapter; ports it does not
// know keep their name alone.
void AddPortIdentity(std::vector<TPortInfo>& ports);
