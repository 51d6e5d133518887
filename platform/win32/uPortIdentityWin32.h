#pragma once
// The adapter's identity for ports that the serial device map names.
#include <string>
#include <vector>

#include "platform/uPortList.h"

// Fills in what SetupAPI tells of each port's adapter; ports it does not
// know keep their name alone.
void AddPortIdentity(std::vector<TPortInfo>& ports);

// The device instance behind a port name with the time it arrived, which is
// new on every plug-in; empty when SetupAPI knows no such port.
std::string DeviceInstanceOf(const std::string& portName);
