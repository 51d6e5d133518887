#pragma once
// Choosing a port by what identifies its adapter: "serial:SN", "usb:PATH",
// "auto" (the one USB serial port present), or a plain name.
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/uPortList.h"

class EPortChoice : public std::invalid_argument {
public:
  using std::invalid_argument::invalid_argument;
};

// The name to open for the choice; a plain name is returned as it is.
// Raises EPortChoice, listing the candidates, when no port or more than one
// matches.
std::string ChoosePort(const std::string& choice, const std::vector<TPortInfo>& ports);

// How to name a port so that the name still finds it after a re-plug:
// "serial:SN" for an adapter whose serial number no other present shares,
// else its name.
std::string LastingChoice(const TPortInfo& port, const std::vector<TPortInfo>& ports);

// Whether a port's adapter is one that a filter names: "serial:SN",
// "usb:PATH" or "vid:pid" ("0403:6001"); empty matches every adapter.
// Raises EPortChoice for a filter of none of these forms.
bool MatchesFilter(const TPortInfo& port, const std::string& filter);

// "ttyUSB0  0403:6001  FT232R USB UART  serial A1B2C3  usb 1-1.2": the name
// and what is known of its adapter, for a list or a message.
std::string PortSummary(const TPortInfo& port);

// The port's entry in a list of ports, or null: the same device whatever
// the spelling ("ttyUSB0", "/dev/ttyUSB0").
const TPortInfo* FindAdapter(const std::string& port, const std::vector<TPortInfo>& ports);

// The port and its adapter as one JSON object.
std::string PortJson(const TPortInfo& port);

// "ttyUSB0  FT232R USB UART (A1B2C3)": the name with the adapter's product
// and serial number, for the port box.
std::string PortLabel(const TPortInfo& port);
// "FT232R USB UART (A1B2C3)": the adapter's product and serial number as far
// as they are known; empty when neither is.
std::string AdapterLabel(const TPortInfo& port);
std::string AdapterLabel(const std::string& product, const std::string& serial);

// Every known field of the adapter, one "Field: value" line each.
std::string PortDetails(const TPortInfo& port);
