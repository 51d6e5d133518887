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

// One option of the command line, and how a run for one port in a copy of
// this program (bench and station mode) gets it.
struct TCliOption {
  const char* Name;
  bool TakesValue;
  const char* Short;  // or null
  void (*Set)(TCliOptions& options, const std::string& value);
  // The arguments that pass it on to such a copy, as the parent was given
  // it; null for what is the parent's alone (the ports, the output, the
  // listings). Each copy gets its own --port, --json and --yes besides.
  std::vector<std::string> (*GivenToChild)(const TCliOptions& options);
};
const std::vector<TCliOption>& CliOptionTable();

// The command line of a copy of this program that runs the update on one port.
std::vector<std::string> ChildArgs(const TCliOptions& options, const std::string& port);

extern const char* const cCliHelp;
