#pragma once
// A program's command line as a table of options: read by one walk and shown
// by one help layout, for the updater's CLI and the simulated logger alike.
#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// A command line that cannot be run; the message says what is wrong.
class EUsage : public std::invalid_argument {
public:
  using std::invalid_argument::invalid_argument;
};

// An option as the command line spells it.
struct TOptionSpelling {
  const char* Name = nullptr;   // "--port"
  const char* Short = nullptr;  // "-p", or null
  bool TakesValue = false;
};

// One option found on a command line: its row in the table, how it was
// written, and its value (empty for a flag).
struct TGivenOption {
  std::size_t Row = 0;
  std::string Written;
  std::string Value;
};

using TTakeOption = std::function<void(const TGivenOption& given)>;

// Reads "--name value", "--name=value" and "-s value", handing each option
// to take as it comes, so that the first mistake on the line is the one
// told. Raises EUsage for an unknown option, a flag given a value, and a
// value that is missing, empty, or begins with "--" or is another option
// (a value forgotten; "--name=--x" gives such a value on purpose).
void ReadCommandLine(const std::vector<TOptionSpelling>& options, const std::vector<std::string>& args,
                     const TTakeOption& take);

// The same for a table whose rows have Name, Short (or null) and Value (what
// the help calls it; empty for a flag).
template <class TRows>
void ReadCommandLine(const TRows& rows, const std::vector<std::string>& args, const TTakeOption& take) {
  std::vector<TOptionSpelling> options;
  for (const auto& row : rows) options.push_back({row.Name, row.Short, !row.Value.empty()});
  ReadCommandLine(options, args, take);
}

// "  -p, --port PORT": with shortColumn an option without a short name keeps its
// place, so that the long names stand in one column.
std::string OptionHead(const std::string& name, const char* shortName, const std::string& value, bool shortColumn);

// The head and its text beside it from column indent on, wrapped at 79
// columns; a head too long for the indent stands on a line of its own.
std::string HelpEntry(const std::string& head, const std::string& help, std::size_t indent);
