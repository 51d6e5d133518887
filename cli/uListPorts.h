#pragma once
// --list-ports: the USB serial ports and their adapters, as a table for
// people, their names alone (for scripts and shell completion) or as one
// JSON object.
#include <ostream>
#include <string>
#include <vector>

#include "platform/uPortList.h"

// where: where the list was looked for, named when nothing was found.
void PrintPortTable(std::ostream& out, const std::vector<TPortInfo>& ports, const std::string& where);
void PrintPortNames(std::ostream& out, const std::vector<TPortInfo>& ports);
void PrintPortJson(std::ostream& out, const std::vector<TPortInfo>& ports);
