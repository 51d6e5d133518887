#pragma once
// The command line of zot-update-cli.
#include <filesystem>
#include <string>
#include <vector>

#include "common/uCommandLine.h"
#include "frontend/uRunTags.h"

struct TCliOptions {
  std::string Port;                // the one port of a run
  std::vector<std::string> Ports;  // every --port, as given
  bool All = false;                // every USB serial port present
  bool Watch = false;              // station mode
  std::string PortFilter;          // the adapters that station mode takes
  bool Yes = false;
  bool Json = false;
  bool Quiet = false;    // the result line and errors only
  bool Verbose = false;  // the failure's detail lines besides
  int MaxRepeats = 10;
  bool Trace = false;
  bool ListPorts = false;
  bool ListFirmware = false;
  bool Check = false;
  std::string Record;     // the record of runs; empty: the default one
  bool NoRecord = false;
  TRunTags Tags;           // --tag, in the order given
  std::string Completion;  // the shell whose completion script to print
  bool Help = false;
  bool Version = false;
  // Functions of internal mode.
  bool ReadInfoOnly = false;
  bool SkipCurrent = false;
  bool NoClassCheck = false;
  std::string Description;

  bool UsesInternalFunctions() const { return NoClassCheck || !Description.empty(); }
};

// Raises EUsage with a message that says what is wrong.
TCliOptions ParseCliOptions(const std::vector<std::string>& args);

// One option of the command line: how it is written, what --help and the
// shell completion say of it, and how a run for one port in a copy of this
// program (bench and station mode) gets it.
struct TCliOption {
  const char* Name = nullptr;
  const char* Short = nullptr;
  std::string Value;  // what its value is called in --help (PORT, N, FILE); empty: a flag
  std::string Help;
  bool Internal = false;  // a function of internal mode
  void (*Set)(TCliOptions& options, const std::string& value) = nullptr;
  // The arguments that pass it on to such a copy, as the parent was given
  // it; null for what is the parent's alone (the ports, the output, the
  // listings). Each copy gets its own --port, --json and --yes besides.
  std::vector<std::string> (*GivenToChild)(const TCliOptions& options) = nullptr;
};
const std::vector<TCliOption>& CliOptionTable();

// The record of runs that the options ask for; empty: none.
std::filesystem::path RecordFile(const TCliOptions& options);

// The options that shape a run, as they were given (each option's
// GivenToChild), for a command that runs it again or on one port.
std::vector<std::string> PassedOnArgs(const TCliOptions& options);
// The command line of a copy of this program that runs the update on one port.
std::vector<std::string> ChildArgs(const TCliOptions& options, const std::string& port);

// --help, its options from the table.
std::string CliHelp();
