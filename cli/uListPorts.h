#pragma once
// --list-ports: the USB serial ports and their adapters, as a table for
// people or as one JSON array.
#include <ostream>
#include <string>
#include <vector>

#include "platform/uPortList.h"

// where: where the list was looked for, named when nothing was found.
void PrintPortTable(std::ostream& out, const std::vector<TPortInfo>& ports, const std::string& where);
void PrintPortJson(std::ostream& out, const std::vector<TPortInfo>& ports);
