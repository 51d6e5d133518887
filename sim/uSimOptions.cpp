/*
 * Turns command-line words into one configuration per logger, and builds the help from the same
 * tables. An option's row carries the function that stores its value; a fault's row carries the
 * one that sets it in a TSimConfig. ParseSimOptions reads the arguments into a shared config
 * first, then copies it for the loggers and adds the faults meant for a single one. Bad input
 * throws EUsage at whatever depth it is found, so a caller gets complete options or none.
 */
#include "sim/uSimOptions.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "common/uCommandLine.h"
#include "sim/uSimModuleKinds.h"

namespace {

uint32_t Number(const std::string& text, const std::string& option) {
  char* end = nullptr;
  // Base 0 lets strtoul read 0x0205 as hexadecimal and 517 as decimal; a leading 0 alone means
  // octal, so 010 is 8.
  const unsigned long value = std::strtoul(text.c_str(), &end, 0);
  // Empty text needs its own test because strtoul reads it as 0 with nothing left over. The upper
  // bound matters where unsigned long has 64 bits.
  if (text.empty() || *end != '\0' || value > 0xFFFFFFFFul)
    throw EUsage(option + ": '" + text + "' is not a number");
  return static_cast<uint32_t>(value);
}

uint16_t Word(const std::string& text, const std::string& option) {
  const uint32_t value = Number(text, option);
  // Refuses 65536 instead of letting the cast wrap it to 0.
  if (value > 0xFFFF) throw EUsage(option + ": " + text + " does not fit 16 bits");
  return static_cast<uint16_t>(value);
}

TFlashPoint ParsePoint(const std::string& text, const std::string& fault) {
  if (text == "por") return {TFlashPoint::Por, 0};
  if (text == "begin") return {TFlashPoint::Begin, 0};
  if (text == "end") return {TFlashPoint::End, 0};
  // rfind from position 0 is a test for the prefix: "block:3" leaves "3" to be read as the number,
  // and "block:" fails in Number as empty.
  if (text.rfind("block:", 0) == 0) {
    const uint32_t block = Number(text.substr(6), fault);
    if (block == 0) throw EUsage(fault + ": blocks count from 1");
    return {TFlashPoint::Block, static_cast<int>(block)};
  }
  throw EUsage(fault + ": '" + text + "' is not por, begin, block:K or end");
}

// The simulated kinds as the help and messages list them: "4|5", "4 or 5".
std::string ModuleKinds(const std::string& between, const std::string& beforeLast) {
  // between goes before middle items and beforeLast before the last: kinds 4, 5 and 6 with ", "
  // and " or " would give "4, 5 or 6".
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
  // The default in brackets is read from a fresh TSimConfig, so it follows a change made there.
  return help + " (" + std::to_string(TSimConfig{}.ModuleKind) + ")";
}

// Where an option's line stands in the help.
enum class TOptionGroup { General, Identity, Fault };

// An option with its help and what it sets.
struct TOption {
  const char* Name = nullptr;
  const char* Short = nullptr;
  std::string Value;  // what it takes, as the help names it; empty for a switch
  std::string Help;
  TOptionGroup Group = TOptionGroup::General;
  // A plain function pointer is enough, as the setters capture nothing. Null marks a row that
  // ParseSimOptions handles itself; name serves for messages.
  void (*Set)(TSimOptions& options, const std::string& value, const std::string& name) = nullptr;
};

// Every option, in the help's order within its group.
const std::vector<TOption>& Options() {
  using G = TOptionGroup;
  using O = TSimOptions;
  using S = const std::string;
  // Built once, on the first call, since some of its texts come from functions. A row's index is
  // its identity while parsing: ParseSimOptions looks up given.Row in this same vector.
  static const std::vector<TOption> options = {
      {.Name = "--link",
       .Value = "PATH",
       .Help = "make PATH a symlink to the pseudo-terminal",
       .Set = [](O& o, S& v, S&) { o.Link = v; }},
      {.Name = "--count",
       .Value = "N",
       .Help = "N loggers at once, each on its own pseudo-terminal and each printing its \"ready PATH\"; --link is "
               "then a prefix (PATH1, PATH2, ...)",
       .Set =
           [](O& o, S& v, S& n) {
             // A huge number such as 4294967295 turns to -1 in the cast and is caught by the lower
             // bound.
             o.Count = static_cast<int>(Number(v, n));
             if (o.Count < 1 || o.Count > 64) throw EUsage("--count is 1 to 64");
           }},
      {.Name = "--pace",
       .Help = "move bytes no faster than the line's baud rate allows",
       .Set = [](O& o, S&, S&) { o.Pace = true; }},
      {.Name = "--quiet",
       .Help = "do not log what happens on standard error",
       .Set = [](O& o, S&, S&) { o.Quiet = true; }},
      {.Name = "--help", .Short = "-h", .Help = "show this text", .Set = [](O& o, S&, S&) { o.Help = true; }},
      {.Name = "--logger-class",
       .Value = "N",
       .Help = "logger class (26135)",
       .Group = G::Identity,
       .Set = [](O& o, S& v, S& n) { o.Config.LoggerClass = Word(v, n); }},
      {.Name = "--logger-version",
       .Value = "N",
       .Help = "logger version word (0x0205)",
       .Group = G::Identity,
       .Set = [](O& o, S& v, S& n) { o.Config.LoggerVersion = Word(v, n); }},
      {.Name = "--update-class",
       .Value = "N",
       .Help = "update class of command 3, selector 2 (26153)",
       .Group = G::Identity,
       .Set = [](O& o, S& v, S& n) { o.Config.UpdateClass = Word(v, n); }},
      {.Name = "--update-platform",
       .Value = "N",
       .Help = "update platform (18)",
       .Group = G::Identity,
       .Set = [](O& o, S& v, S& n) { o.Config.UpdatePlatform = Word(v, n); }},
      {.Name = "--update-print",
       .Value = "N",
       .Help = "update print (31)",
       .Group = G::Identity,
       .Set = [](O& o, S& v, S& n) { o.Config.UpdatePrint = Word(v, n); }},
      {.Name = "--module-class",
       .Value = "N",
       .Help = "radio module class, 0 when unknown (26153)",
       .Group = G::Identity,
       .Set = [](O& o, S& v, S& n) { o.Config.ModuleClass = Word(v, n); }},
      {.Name = "--module-version",
       .Value = "N",
       .Help = "radio module version word (0x0105)",
       .Group = G::Identity,
       .Set = [](O& o, S& v, S& n) { o.Config.ModuleVersion = Word(v, n); }},
      {.Name = "--module-platform",
       .Value = "N",
       .Help = "radio module platform (18)",
       .Group = G::Identity,
       .Set = [](O& o, S& v, S& n) { o.Config.ModulePlatform = Word(v, n); }},
      {.Name = "--module-print",
       .Value = "N",
       .Help = "radio module print (31)",
       .Group = G::Identity,
       .Set = [](O& o, S& v, S& n) { o.Config.ModulePrint = Word(v, n); }},
      {.Name = "--firmware-class",
       .Value = "N",
       .Help = "class the module reports once new firmware runs (26153)",
       .Group = G::Identity,
       .Set = [](O& o, S& v, S& n) { o.Config.FirmwareClass = Word(v, n); }},
      {.Name = "--module-kind",
       .Value = ModuleKinds("|", "|"),
       .Help = ModuleKindHelp(),
       .Group = G::Identity,
       .Set =
           [](O& o, S& v, S& n) {
             o.Config.ModuleKind = static_cast<int>(Number(v, n));
             // Checked against the table of kinds, so a new row there is accepted here and named
             // in the message without a change.
             if (!FindSimModuleKind(o.Config.ModuleKind))
               throw EUsage("--module-kind is " + ModuleKinds(", ", " or "));
           }},
      {.Name = "--power-on-text",
       .Value = "TEXT",
       .Help = "text at the end of the power-on frame, up to 90 bytes (NINA-BL)",
       .Group = G::Identity,
       .Set =
           [](O& o, S& v, S&) {
             // size() counts bytes, so a character that takes several in UTF-8 uses up more of the
             // 90.
             if (v.size() > 90) throw EUsage("--power-on-text: at most 90 bytes");
             o.Config.PowerOnText = v;
           }},
      {.Name = "--dfu-version",
       .Value = "N",
       .Help = "version a DFU-kind module runs after a good package (0x0201)",
       .Group = G::Identity,
       .Set = [](O& o, S& v, S& n) { o.Config.DfuVersion = Word(v, n); }},
      {.Name = "--restart-ms",
       .Value = "N",
       .Help = "time the module needs to restart after a write (3000)",
       .Group = G::Identity,
       .Set = [](O& o, S& v, S& n) { o.Config.RestartMs = Number(v, n); }},
      // Its words have a part of the help of their own, from the fault
      // table; ParseSimOptions takes them, as it has no Set.
      {.Name = "--fault", .Value = "NAME", .Group = G::Fault},
  };
  return options;
}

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

// One row of the fault table. A word alone does not identify a row: "silent" is a logger fault,
// "silent@begin" a bootloader one, told apart by At.
struct TFault {
  const char* Word = nullptr;
  bool Numbered = false;  // the word takes a number after it: "status11"
  TFaultAt At = TFaultAt::Nowhere;
  const char* Help = nullptr;
  void (*Apply)(TSimConfig& config, const TFaultUse& use) = nullptr;
};

// Adds to a list, so several answer faults can stand side by side, unlike the power-on fault
// below. At por, vanish alone is accepted: "vanish@por" passes, "silent@por" throws.
void AddAnswerFault(TSimConfig& config, const TFaultUse& use, TAnswerFault::TKind kind, uint8_t status = 11) {
  if (use.Point.Stage == TFlashPoint::Por && kind != TAnswerFault::Vanish)
    throw EUsage(use.Text + ": the power-on frame is no answer; use no-por, por-type, ...");
  config.AnswerFaults.push_back({kind, status, use.Point, use.Times});
}

// There is one slot, so a later power-on fault replaces an earlier one together with its count:
// "no-por=2" then "por-type" leaves por-type.
void SetPorFault(TSimConfig& config, const TFaultUse& use, TPorFault kind) {
  config.Por = kind;
  config.PorTimes = use.Times;
}

struct TFaultGroup {
  const char* Heading = nullptr;
  std::vector<TFault> Faults;
};

const std::vector<TFaultGroup>& FaultGroups() {
  using A = TFaultAt;
  using C = TSimConfig;
  using U = const TFaultUse;
  // AddFault takes the first row that fits, so no two rows may share both a word and whether they
  // take a point; the second would be unreachable.
  static const std::vector<TFaultGroup> groups = {
      {.Heading = "Logger (N counts replies):",
       .Faults = {
           {.Word = "silent", .Help = "never reply", .Apply = [](C& c, U& u) { c.Silent = u.Times; }},
           {.Word = "bad-crc", .Help = "replies carry a wrong CRC", .Apply = [](C& c, U& u) { c.BadCrc = u.Times; }},
           {.Word = "short-reply", .Help = "replies of 7 bytes", .Apply = [](C& c, U& u) { c.ShortReplies = u.Times; }},
           {.Word = "refuse",
            .Help = "set the refusal bit 0x20 in every reply",
            .Apply = [](C& c, U& u) { c.Refuse = u.Times; }},
       }},
      {.Heading = "Module bootloader (W is por, begin, block:K or end; blocks count from 1; N counts power-on "
                  "frames, or the times W comes):",
       .Faults = {
           {.Word = "no-por",
            .Help = "no power-on frame",
            .Apply = [](C& c, U& u) { SetPorFault(c, u, TPorFault::Missing); }},
           {.Word = "por-type",
            .Help = "a power-on frame of another type",
            .Apply = [](C& c, U& u) { SetPorFault(c, u, TPorFault::OtherType); }},
           {.Word = "por-short",
            .Help = "a power-on frame of total length 9",
            .Apply = [](C& c, U& u) { SetPorFault(c, u, TPorFault::TooShort); }},
           {.Word = "por-flag",
            .Help = "a power-on frame with flag bit 0 clear",
            .Apply = [](C& c, U& u) { SetPorFault(c, u, TPorFault::FlagClear); }},
           {.Word = "long-first",
            .Help = "a long frame instead of the power-on frame",
            .Apply = [](C& c, U& u) { SetPorFault(c, u, TPorFault::LongFirst); }},
           {.Word = "status",
            .Numbered = true,
            .At = A::Point,
            .Help = "answer W with status N (11: answer error, other: reject)",
            .Apply =
                [](C& c, U& u) {
                  // Tested before the cast, which would turn 256 into status 0.
                  if (u.Number > 255) throw EUsage(u.Text + ": a status is one byte");
                  AddAnswerFault(c, u, TAnswerFault::Status, static_cast<uint8_t>(u.Number));
                }},
           {.Word = "silent",
            .At = A::Point,
            .Help = "no answer to W",
            .Apply = [](C& c, U& u) { AddAnswerFault(c, u, TAnswerFault::Silent); }},
           {.Word = "bad-crc",
            .At = A::Point,
            .Help = "the answer to W carries a wrong checksum",
            .Apply = [](C& c, U& u) { AddAnswerFault(c, u, TAnswerFault::BadCrc); }},
           {.Word = "vanish",
            .At = A::Point,
            .Help = "the line vanishes at W, as when a USB cable is pulled",
            .Apply = [](C& c, U& u) { AddAnswerFault(c, u, TAnswerFault::Vanish); }},
           {.Word = "chatter",
            .Help = "short frames between every request and its answer",
            .Apply = [](C& c, U& u) { c.Chatter = u.Times; }},
           {.Word = "chatter",
            .At = A::Point,
            .Help = "short frames every 100 ms for 3 minutes instead of the answer to W",
            .Apply = [](C& c, U& u) { AddAnswerFault(c, u, TAnswerFault::Chatter); }},
           {.Word = "corrupt",
            .At = A::Block,
            .Help = "block K arrives damaged (the image then fails its checks)",
            .Apply =
                [](C& c, U& u) {
                  // Holds one block: a second "corrupt" replaces the first and its count.
                  // ParsePoint has ensured that the number is at least 1.
                  c.CorruptBlock = u.Point.BlockNumber;
                  c.CorruptTimes = u.Times;
                }},
           {.Word = "keep-old",
            .Help = "the module keeps its old firmware whatever it receives (N counts updates)",
            .Apply = [](C& c, U& u) { c.KeepOld = u.Times; }},
       }},
      {.Heading = "DFU mode:",
       .Faults = {
           {.Word = "dfu-bad-package",
            .Help = "the module refuses every package",
            .Apply = [](C& c, U& u) { c.DfuBadPackage = u.Times; }},
           {.Word = "dfu-silent",
            .Help = "the module never answers the DFU tool",
            .Apply = [](C& c, U& u) { c.DfuSilent = u.Times; }},
       }},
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
  // Traced for "status12@block:3=2": Times.Left becomes 2, text "status12@block:3", name
  // "status12", and the matching row gets Number 12 and block 3.
  TFaultUse use;
  use.Text = fault;
  const auto equals = fault.rfind('=');
  if (equals != std::string::npos) {
    // Capped before the cast, so a number beyond int's range cannot turn negative.
    use.Times.Left = static_cast<int>(std::min<uint32_t>(Number(fault.substr(equals + 1), fault), 1000000));
    if (use.Times.Left == 0) throw EUsage(fault + ": =N counts from 1");
  }
  // Without "=" or "@" the position is npos, and substr then returns the whole text.
  const std::string text = fault.substr(0, equals);
  const auto at = text.find('@');
  const std::string name = text.substr(0, at);
  for (const auto& group : FaultGroups())
    for (const auto& row : group.Faults) {
      // Picks between rows of the same word: with no "@" only Nowhere rows remain, with one only
      // the others.
      if ((row.At == TFaultAt::Nowhere) != (at == std::string::npos)) continue;
      const std::size_t word = std::string(row.Word).size();
      // A numbered word needs something after it and other words must match in full: "status11"
      // fits, "status" and "silently" do not. Number then refuses what is no number, as in
      // "statusx@begin".
      if (name.compare(0, word, row.Word) != 0 || (row.Numbered ? name.size() == word : name.size() != word))
        continue;
      if (row.Numbered) use.Number = Number(name.substr(word), fault);
      // at is a real position here, as the first test skipped rows that want a point when there
      // was none.
      if (row.At != TFaultAt::Nowhere) use.Point = ParsePoint(text.substr(at + 1), fault);
      if (row.At == TFaultAt::Block && use.Point.Stage != TFlashPoint::Block)
        throw EUsage(fault + ": only a block can be damaged");
      row.Apply(config, use);
      return;
    }
  throw EUsage("unknown fault '" + fault + "' (see --help)");
}

constexpr std::size_t cHelpColumn = 25;

// The options of one group, as the help lists them.
std::string OptionsHelp(TOptionGroup group) {
  std::string help;
  // The --fault row belongs to TOptionGroup::Fault, which SimHelp does not ask for; its section is
  // written from FaultGroups() instead.
  for (const auto& option : Options())
    if (option.Group == group)
      help += HelpEntry(OptionHead(option.Name, option.Short, option.Value, false), option.Help, cHelpColumn);
  return help;
}

}  // namespace

std::string SimHelp() {
  std::string help = R"(Usage: zot-logger-sim [OPTIONS]

A simulated data logger with its WLAN radio module on a pseudo-terminal.
It prints "ready PATH" once it answers on PATH, and runs until stopped.

Options (also as --option=value):
)";
  help += OptionsHelp(TOptionGroup::General);
  help += "\nIdentity (numbers in decimal or 0x hexadecimal):\n" + OptionsHelp(TOptionGroup::Identity);
  help += R"(
Faults (--fault NAME, as often as needed; --fault K:NAME for logger K alone;
NAME=N for a fault that strikes the first N times only, as a loose contact
or a hiccup that an update run again gets past):
)";
  // The headings and words come from the table AddFault searches, so help and parser cannot drift
  // apart.
  for (const auto& group : FaultGroups()) {
    help += HelpEntry("", group.Heading, 2);
    for (const auto& fault : group.Faults) help += HelpEntry("    " + FaultName(fault), fault.Help, cHelpColumn);
  }
  return help;
}

TSimOptions ParseSimOptions(const std::vector<std::string>& args) {
  TSimOptions options;
  // "--fault K:NAME" is for logger K alone, once the count of loggers is
  // known; "--fault NAME" for every logger.
  std::vector<std::pair<uint32_t, std::string>> ownFaults;  // logger number, fault
  ReadCommandLine(Options(), args, [&](const TGivenOption& given) {
    const TOption& option = Options()[given.Row];
    if (option.Set) return option.Set(options, given.Value, given.Written);
    const std::string& fault = given.Value;
    const auto colon = fault.find(':');
    // True when digits and nothing else stand before the first colon: "2:silent" is for logger 2,
    // while "silent@block:3" has a colon but starts with a letter and is for them all.
    const bool forOne = colon != std::string::npos && colon > 0 && fault.find_first_not_of("0123456789") == colon;
    if (!forOne) return AddFault(options.Config, fault);
    // Its words are checked where they stand, on a logger of no account.
    TSimConfig checked;
    // A trial run for its exceptions: a misspelt fault fails here, even if its logger number would
    // fail later too.
    AddFault(checked, fault.substr(colon + 1));
    ownFaults.emplace_back(Number(fault.substr(0, colon), "--fault"), fault.substr(colon + 1));
  });
  // Must follow the reading of the arguments: a shared option or fault then reaches the loggers
  // wherever it stood, even after --count. The copies have separate counts, so "silent=2" gives
  // each logger its own 2.
  options.Loggers.assign(static_cast<std::size_t>(options.Count), options.Config);
  for (const auto& [number, fault] : ownFaults) {
    // Zero must be refused here, since number - 1 would wrap to a huge index.
    if (number < 1 || number > static_cast<uint32_t>(options.Count))
      throw EUsage("--fault " + std::to_string(number) + ":" + fault + ": there is no logger " +
                   std::to_string(number) + " of " + std::to_string(options.Count));
    // Added on top of the shared faults; where the config has one slot, as for silent, the
    // logger's own replaces the shared one. Loggers are numbered from 1, the vector from 0.
    AddFault(options.Loggers[number - 1], fault);
  }
  return options;
}

std::string LinkOf(const TSimOptions& options, int index) {
  // index counts from 0 and the links from 1: with --count 3, PATH gives PATH1, PATH2 and PATH3. A
  // single logger takes PATH as it is, and an empty link stays empty whatever the count.
  if (options.Link.empty() || options.Count == 1) return options.Link;
  return options.Link + std::to_string(index + 1);
}
