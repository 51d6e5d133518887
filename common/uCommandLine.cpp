/*
 * Walks a command line against a table of options and lays out the help for such options. The walk
 * resolves each argument to a table row, settles its value and hands both to the caller at once,
 * so options before a mistake have already been taken when EUsage is thrown. For the help,
 * OptionHead builds the left part that HelpEntry sets beside its wrapped text.
 */
#include "common/uCommandLine.h"

#include <sstream>

namespace {

constexpr std::size_t cHelpWidth = 79;

// The row that has this long or short spelling, or options.size() when none has.
std::size_t Find(const std::vector<TOptionSpelling>& options, const std::string& name) {
  for (std::size_t row = 0; row < options.size(); ++row)
    if (name == options[row].Name || (options[row].Short && name == options[row].Short)) return row;
  return options.size();
}

}  // namespace

void ReadCommandLine(const std::vector<TOptionSpelling>& options, const std::vector<std::string>& args,
                     const TTakeOption& take) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    bool valueInline = false;
    std::string value;
    // Only long names are split, at the first equals sign: "--a=b=c" gives "--a" and "b=c", while
    // "-p=x" is looked up whole.
    if (const auto equals = name.find('='); name.rfind("--", 0) == 0 && equals != std::string::npos) {
      valueInline = true;
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    const std::size_t row = Find(options, name);
    if (row == options.size()) throw EUsage("unknown option '" + name + "' (see --help)");
    if (!options[row].TakesValue) {
      if (valueInline) throw EUsage(name + " takes no value");
      take({row, name, {}});
      continue;
    }
    // An empty value would quietly mean something else, and a value that is
    // itself an option is a value forgotten.
    if (!valueInline) {
      // A single dash alone does not rule a value out: "-5" is taken unless the table spells an
      // option that way.
      const bool next = i + 1 < args.size();
      if (!next || args[i + 1].rfind("--", 0) == 0 || Find(options, args[i + 1]) < options.size())
        throw EUsage(name + " needs a value");
      // Moves past the value, so the walk does not read it as an option.
      value = args[++i];
    }
    if (value.empty()) throw EUsage(name + " needs a value, not an empty one");
    take({row, name, value});
  }
}

std::string OptionHead(const std::string& name, const char* shortName, const std::string& value, bool shortColumn) {
  std::string head = "  ";
  if (shortName) head += std::string(shortName) + ", ";
  else if (shortColumn) head += "    ";
  head += name;
  return value.empty() ? head : head + " " + value;
}

std::string HelpEntry(const std::string& head, const std::string& help, std::size_t indent) {
  // At least two blanks must part head and text: at indent 24 a head of 22 fits, one of 23 stands
  // alone.
  const bool headAlone = head.size() + 2 > indent;
  std::string text = headAlone ? head + "\n" : "";
  std::string line = headAlone ? std::string(indent, ' ') : head + std::string(indent - head.size(), ' ');
  int wordsOnLine = 0;
  std::istringstream words(help);
  for (std::string word; words >> word; ++wordsOnLine) {
    // The first word on a line is never wrapped, so a word too long for the width runs over whole.
    if (wordsOnLine > 0 && line.size() + 1 + word.size() > cHelpWidth) {
      text += line + "\n";
      line = std::string(indent, ' ');
      wordsOnLine = 0;
    }
    line += (wordsOnLine > 0 ? " " : "") + word;
  }
  return text + line + "\n";
}
