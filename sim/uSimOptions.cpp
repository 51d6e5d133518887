#include "sim/uSimOptions.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "sim/uSimModuleKinds.h"

namespace {

uint32_t Number(const std::string& text, const std::string& option) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text.c_str(), &end, 0);
  if (text.empty() || *end != '\0' || value > 0xFFFFFFFFul)
    throw EUsage(option + ": '" + text + "' is not a number");
  return static_cast<uint32_t>(value);
}

uint16_t Word(const std::string& text, const std::string& option) {
  const uint32_t value = Number(text, option);
  if (value > 0xFFFF) throw EUsage(option + ": " + text + " does not fit 16 bits");
  return static_cast<uint16_t>(value);
}

TFlashPoint ParsePoint(const std::string& text, const std::string& fault) {
  if (text == "por") return {TFlashPoint::Por, 0};
  if (text == "begin") return {TFlashPoint::Begin, 0};
  if (text == "end") return {TFlashPoint::End, 0};
  if (text.rfind("block:", 0) == 0) {
    const uint32_t block = Number(text.substr(6), fault);
    if (block == 0) throw EUsage(fault + ": blocks count from 1");
    return {TFlashPoint::Block, static_cast<int>(block)};
  }
  throw EUsage(fault + ": '" + text + "' is not por, begin, block:K or end");
}

// The simulated kinds as the help and messages list them: "4|5", "4 or 5".
std::string ModuleKinds(const std::string& between, const std::string& beforeLast) {
  std::string list;
  const auto kinds = SimModuleKinds();
  for (std::size_t i = 0; i < kinds.size(); ++i)
    list += (i == 0 ? "" : i + 1 < kinds.size() ? between : beforeLast) + std::to_string(kinds[i].Kind);
  return list;
}

// "4: module bootloader; 5: DFU mode for the DFU tool (4)".
std::string ModuleKindHelp() {
  std::string help;
  for (const auto& row : SimModuleKinds())
    help += (help.empty() ? "" : "; ") + std::to_string(row.Kind) + ": " + row.Help;
  return help + " (" + std::to_string(TSimConfig{}.ModuleKind) + ")";
}

// An option with its help and what it sets. Help of more than one line has
// a line break before each further line.
struct TOption {
  const char* Name;
  std::string Value;  // what it takes, as the help names it; empty for a switch
  std::string Help;
  void (*Set)(TSimOptions& options, const std::string& value, const std::string& name);
};

const TOption cGeneralOptions[] = {
    {"--link", "PATH", "make PATH a symlink to the pseudo-terminal",
     [](TSimOptions& o, const std::string& v, const std::string&) { o.Link = v; }},
    {"--count", "N",
     "N loggers at once, each on its own pseudo-terminal and\neach printing its \"ready PATH\"; --link is then a "
     "prefix\n(PATH1, PATH2, ...)",
     [](TSimOptions& o, const std::string& v, const std::string& name) {
       o.Count = static_cast<int>(Number(v, name));
       if (o.Count < 1 || o.Count > 64) throw EUsage("--count is 1 to 64");
     }},
    {"--pace", "", "move bytes no faster than the line's baud rate allows",
     [](TSimOptions& o, const std::string&, const std::string&) { o.Pace = true; }},
    {"--quiet", "", "do not log what happens on standard error",
     [](TSimOptions& o, const std::string&, const std::string&) { o.Quiet = true; }},
    {"--help", "", "show this text", [](TSimOptions& o, const std::string&, const std::string&) { o.Help = true; }},
};

const TOption cIdentityOptions[] = {
    {"--logger-class", "N", "logger class (26135)",
     [](TSimOptions& o, const std::string& v, const std::string& n) { o.Config.LoggerClass = Word(v, n); }},
    {"--logger-version", "N", "logger version word (0x0205)",
     [](TSimOptions& o, const std::string& v, const std::string& n) { o.Config.LoggerVersion = Word(v, n); }},
    {"--update-class", "N", "update class of command 3, selector 2 (26153)",
     [](TSimOptions& o, const std::string& v, const std::string& n) { o.Config.UpdateClass = Word(v, n); }},
    {"--update-platform", "N", "update platform (18)",
     [](TSimOptions& o, const std::string& v, const std::string& n) { o.Config.UpdatePlatform = Word(v, n); }},
    {"--update-print", "N", "update print (31)",
     [](TSimOptions& o, const std::string& v, const std::string& n) { o.Config.UpdatePrint = Word(v, n); }},
    {"--module-class", "N", "radio module class, 0 when unknown (26153)",
     [](TSimOptions& o, const std::string& v, const std::string& n) { o.Config.ModuleClass = Word(v, n); }},
    {"--module-version", "N", "radio module version word (0x0105)",
     [](TSimOptions& o, const std::string& v, const std::string& n) { o.Config.ModuleVersion = Word(v, n); }},
    {"--module-platform", "N", "radio module platform (18)",
     [](TSimOptions& o, const std::string& v, const std::string& n) { o.Config.ModulePlatform = Word(v, n); }},
    {"--module-print", "N", "radio module print (31)",
     [](TSimOptions& o, const std::string& v, const std::string& n) { o.Config.ModulePrint = Word(v, n); }},
    {"--firmware-class", "N", "class the module reports once new firmware runs (26153)",
     [](TSimOptions& o, const std::string& v, const std::string& n) { o.Config.FirmwareClass = Word(v, n); }},
    {"--module-kind", ModuleKinds("|", "|"), ModuleKindHelp(),
     [](TSimOptions& o, const std::string& v, const std::string& n) {
       o.Config.ModuleKind = static_cast<int>(Number(v, n));
       if (!FindSimModuleKind(o.Config.ModuleKind)) throw EUsage("--module-kind is " + ModuleKinds(", ", " or "));
     }},
    {"--power-on-text", "TEXT", "text at the end of the power-on frame, up to 90 bytes (NINA-BL)",
     [](TSimOptions& o, const std::string& v, const std::string&) {
       if (v.size() > 90) throw EUsage("--power-on-text: at most 90 bytes");
       o.Config.PowerOnText = v;
     }},
    {"--dfu-version", "N", "version a DFU-kind module runs after a good package (0x0201)",
     [](TSimOptions& o, const std::string& v, const std::string& n) { o.Config.DfuVersion = Word(v, n); }},
    {"--restart-ms", "N", "time the module needs to restart after a write (3000)",
     [](TSimOptions& o, const std::string& v, const std::string& n) { o.Config.RestartMs = Number(v, n); }},
};

// A fault as it was asked for: how often, and where in the conversation.
struct TFaultUse {
  std::string Text;  // as written, for messages
  TFaultTimes Times = cAlways;
  TFlashPoint Point;
  uint32_t Number = 0;  // of "statusN"
};

// What may follow a fault's word: nothing, "@W" (a point of the
// bootloader's conversation) or "@block:K".
enum class TFaultAt { Nowhere, Point, Block };

struct TFault {
  const char* Word;
  bool Numbered;  // the word takes a number after it: "status11"
  TFaultAt At;
  const char* Help;
  void (*Apply)(TSimConfig& config, const TFaultUse& use);
};

void AddAnswerFault(TSimConfig& config, const TFaultUse& use, TAnswerFault::TKind kind, uint8_t status = 11) {
  if (use.Point.Stage == TFlashPoint::Por && kind != TAnswerFault::Vanish)
    throw EUsage(use.Text + ": the power-on frame is no answer; use no-por, por-type, ...");
  config.AnswerFaults.push_back({kind, status, use.Point, use.Times});
}

void SetPorFault(TSimConfig& config, const TFaultUse& use, TPorFault kind) {
  config.Por = kind;
  config.PorTimes = use.Times;
}

struct TFaultGroup {
  const char* Heading;
  std::vector<TFault> Faults;
};

const std::vector<TFaultGroup>& FaultGroups() {
  using A = TFaultAt;
  static const std::vector<TFaultGroup> groups = {
      {"Logger (N counts replies):",
       {{"silent", false, A::Nowhere, "never reply", [](TSimConfig& c, const TFaultUse& u) { c.Silent = u.Times; }},
        {"bad-crc", false, A::Nowhere, "replies carry a wrong CRC",
         [](TSimConfig& c, const TFaultUse& u) { c.BadCrc = u.Times; }},
        {"short-reply", false, A::Nowhere, "replies of 7 bytes",
         [](TSimConfig& c, const TFaultUse& u) { c.ShortReplies = u.Times; }},
        {"refuse", false, A::Nowhere, "set the refusal bit 0x20 in every reply",
         [](TSimConfig& c, const TFaultUse& u) { c.Refuse = u.Times; }}}},
      {"Module bootloader (W is por, begin, block:K or end; blocks count from 1; N\n"
       "counts power-on frames, or the times W comes):",
       {{"no-por", false, A::Nowhere, "no power-on frame",
         [](TSimConfig& c, const TFaultUse& u) { SetPorFault(c, u, TPorFault::Missing); }},
        {"por-type", false, A::Nowhere, "a power-on frame of another type",
         [](TSimConfig& c, const TFaultUse& u) { SetPorFault(c, u, TPorFault::OtherType); }},
        {"por-short", false, A::Nowhere, "a power-on frame of total length 9",
         [](TSimConfig& c, const TFaultUse& u) { SetPorFault(c, u, TPorFault::TooShort); }},
        {"por-flag", false, A::Nowhere, "a power-on frame with flag bit 0 clear",
         [](TSimConfig& c, const TFaultUse& u) { SetPorFault(c, u, TPorFault::FlagClear); }},
        {"long-first", false, A::Nowhere, "a long frame instead of the power-on frame",
         [](TSimConfig& c, const TFaultUse& u) { SetPorFault(c, u, TPorFault::LongFirst); }},
        {"status", true, A::Point, "answer W with status N (11: answer error, other: reject)",
         [](TSimConfig& c, const TFaultUse& u) {
           if (u.Number > 255) throw EUsage(u.Text + ": a status is one byte");
           AddAnswerFault(c, u, TAnswerFault::Status, static_cast<uint8_t>(u.Number));
         }},
        {"silent", false, A::Point, "no answer to W",
         [](TSimConfig& c, const TFaultUse& u) { AddAnswerFault(c, u, TAnswerFault::Silent); }},
        {"bad-crc", false, A::Point, "the answer to W carries a wrong checksum",
         [](TSimConfig& c, const TFaultUse& u) { AddAnswerFault(c, u, TAnswerFault::BadCrc); }},
        {"vanish", false, A::Point, "the line vanishes at W, as when a USB cable is pulled",
         [](TSimConfig& c, const TFaultUse& u) { AddAnswerFault(c, u, TAnswerFault::Vanish); }},
        {"chatter", false, A::Nowhere, "short frames between every request and its answer",
         [](TSimConfig& c, const TFaultUse& u) { c.Chatter = u.Times; }},
        {"chatter", false, A::Point, "short frames every 100 ms for 3 minutes instead of the answer to W",
         [](TSimConfig& c, const TFaultUse& u) { AddAnswerFault(c, u, TAnswerFault::Chatter); }},
        {"corrupt", false, A::Block, "block K arrives damaged (the image then fails its checks)",
         [](TSimConfig& c, const TFaultUse& u) {
           c.CorruptBlock = u.Point.BlockNumber;
           c.CorruptTimes = u.Times;
         }},
        {"keep-old", false, A::Nowhere, "the module keeps its old firmware whatever it receives\n(N counts updates)",
         [](TSimConfig& c, const TFaultUse& u) { c.KeepOld = u.Times; }}}},
      {"DFU mode:",
       {{"dfu-bad-package", false, A::Nowhere, "the module refuses every package",
         [](TSimConfig& c, const TFaultUse& u) { c.DfuBadPackage = u.Times; }},
        {"dfu-silent", false, A::Nowhere, "the module never answers the DFU tool",
         [](TSimConfig& c, const TFaultUse& u) { c.DfuSilent = u.Times; }}}},
  };
  return groups;
}

// As the help and the manual page write it: "statusN@W", "corrupt@block:K".
std::string FaultName(const TFault& fault) {
  const char* at = fault.At == TFaultAt::Point ? "@W" : fault.At == TFaultAt::Block ? "@block:K" : "";
  return std::string(fault.Word) + (fault.Numbered ? "N" : "") + at;
}

// NAME strikes every time, NAME=N the first N times only.
void AddFault(TSimConfig& config, const std::string& fault) {
  TFaultUse use;
  use.Text = fault;
  const auto equals = fault.rfind('=');
  if (equals != std::string::npos) {
    use.Times.Left = static_cast<int>(std::min<uint32_t>(Number(fault.substr(equals + 1), fault), 1000000));
    if (use.Times.Left == 0) throw EUsage(fault + ": =N counts from 1");
  }
  const std::string text = fault.substr(0, equals);
  const auto at = text.find('@');
  const std::string name = text.substr(0, at);
  for (const auto& group : FaultGroups())
    for (const auto& row : group.Faults) {
      if ((row.At == TFaultAt::Nowhere) != (at == std::string::npos)) continue;
      const std::size_t word = std::string(row.Word).size();
      if (name.compare(0, word, row.Word) != 0 || (row.Numbered ? name.size() == word : name.size() != word))
        continue;
      if (row.Numbered) use.Number = Number(name.substr(word), fault);
      if (row.At != TFaultAt::Nowhere) use.Point = ParsePoint(text.substr(at + 1), fault);
      if (row.At == TFaultAt::Block && use.Point.Stage != TFlashPoint::Block)
        throw EUsage(fault + ": only a block can be damaged");
      row.Apply(config, use);
      return;
    }
  throw EUsage("unknown fault '" + fault + "' (see --help)");
}

// "  NAME   help", the help at column 25, its further lines below it.
std::string HelpLine(const std::string& indent, const std::string& name, const std::string& help) {
  constexpr std::size_t cHelpColumn = 25;
  std::string line = indent + name;
  line += std::string(line.size() < cHelpColumn ? cHelpColumn - line.size() : 1, ' ');
  for (const char c : help) line += c == '\n' ? "\n" + std::string(cHelpColumn, ' ') : std::string(1, c);
  return line + "\n";
}

template <std::size_t N>
std::string OptionsHelp(const TOption (&options)[N]) {
  std::string help;
  for (const auto& option : options)
    help += HelpLine("  ", std::string(option.Name) + (option.Value.empty() ? "" : " ") + option.Value, option.Help);
  return help;
}

template <std::size_t N>
const TOption* FindOption(const TOption (&options)[N], const std::string& name) {
  for (const auto& option : options)
    if (name == option.Name) return &option;
  return nullptr;
}

}  // namespace

std::string SimHelp() {
  std::string help = R"(Usage: zot-logger-sim [OPTIONS]

A simulated data logger with its WLAN radio module on a pseudo-terminal.
It prints "ready PATH" once it answers on PATH, and runs until stopped.

Options:
)";
  help += OptionsHelp(cGeneralOptions);
  help += "\nIdentity (numbers in decimal or 0x hexadecimal):\n" + OptionsHelp(cIdentityOptions);
  help += R"(
Faults (--fault NAME, as often as needed; --fault K:NAME for logger K alone;
NAME=N for a fault that strikes the first N times only, as a loose contact
or a hiccup that an update run again gets past):
)";
  for (const auto& group : FaultGroups()) {
    help += "  ";
    for (const char c : std::string(group.Heading)) help += c == '\n' ? std::string("\n  ") : std::string(1, c);
    help += "\n";
    for (const auto& fault : group.Faults) help += HelpLine("    ", FaultName(fault), fault.Help);
  }
  return help;
}

TSimOptions ParseSimOptions(const std::vector<std::string>& args) {
  TSimOptions options;
  TSimConfig& c = options.Config;
  std::vector<std::pair<uint32_t, std::string>> ownFaults;  // logger number, fault
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& option = args[i];
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw EUsage(option + " needs a value");
      return args[++i];
    };
    const TOption* known = FindOption(cGeneralOptions, option);
    if (!known) known = FindOption(cIdentityOptions, option);
    if (option == "-h") options.Help = true;
    else if (known) known->Set(options, known->Value.empty() ? std::string() : value(), option);
    else if (option == "--fault") {
      const std::string& fault = value();
      const auto colon = fault.find(':');
      const bool forOne = colon != std::string::npos && colon > 0 &&
                          fault.find_first_not_of("0123456789") == colon;
      if (forOne) ownFaults.emplace_back(Number(fault.substr(0, colon), option), fault.substr(colon + 1));
      else AddFault(c, fault);
    } else throw EUsage("unknown option '" + option + "' (see --help)");
  }
  options.Loggers.assign(static_cast<std::size_t>(options.Count), c);
  for (const auto& [number, fault] : ownFaults) {
    if (number < 1 || number > static_cast<uint32_t>(options.Count))
      throw EUsage("--fault " + std::to_string(number) + ":" + fault + ": there is no logger " +
                   std::to_string(number) + " of " + std::to_string(options.Count));
    AddFault(options.Loggers[number - 1], fault);
  }
  return options;
}

std::string LinkOf(const TSimOptions& options, int index) {
  if (options.Link.empty() || options.Count == 1) return options.Link;
  return options.Link + std::to_string(index + 1);
}
