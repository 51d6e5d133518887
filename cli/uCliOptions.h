#pragma once
// The command line of zot-update-cli.
#include <stdexcept>
#include <string>
#include <vector>

struct TCliOptions {
  std::string Port;                // the one port of a run
  std::vector<std::string> Ports;  // every --port, as given
  bool All = false;                // every USB serial port present
  bool Watch = false;              // station mode
  std::string PortFilter;          // the adapters that station mode takes
  bool Yes = false;
  bool Json = false;
  int MaxRepeats = 10;
  bool Trace = false;
  bool ListPorts = false;
  bool ListFirmware = false;
  bool Check = false;
  std::string Record;     // the record of runs; empty: the default one
  bool NoRecord = false;
  bool Help = false;
  bool Version = false;
  // Functions of internal mode.
  bool ReadInfoOnly = false;
  bool NoClassCheck = false;
  std::string Description;

  bool UsesInternalFunctions() const { return ReadInfoOnly || NoClassCheck || !Description.empty(); }
};

class ECliUsage : public std::invalid_argument {
public:
  using std::invalid_argument::invalid_argument;
};

// Raises ECliUsage with a message that says what is wrong.
TCliOptions ParseCliOptions(const std::vector<std::string>& args);

extern const char* const cCliHelp;
