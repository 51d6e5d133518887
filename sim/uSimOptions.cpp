#include "sim/uSimOptions.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

const char* const cSimHelp = R"(Usage: zot-logger-sim [OPTIONS]

A simulated data logger with its WLAN radio module on a pseudo-terminal.
It prints "ready PATH" once it answers on PATH, and runs until stopped.

Options:
  --link PATH            make PATH a symlink to the pseudo-terminal
  --count N              N loggers at once, each on its own pseudo-terminal and
                         each printing its "ready PATH"; --link is then a prefix
                         (PATH1, PATH2, ...)
  --pace                 move bytes no faster than the line's baud rate allows
  --quiet                do not log what happens on standard error
  --help                 show this text

Identity (numbers in decimal or 0x hexadecimal):
  --logger-class N       logger class (26135)
  --logger-version N     logger version word (0x0205)
  --update-class N       update class of command 3, selector 2 (26153)
  --update-platform N    update platform (18)
  --update-print N       update print (31)
  --module-class N       radio module class, 0 when unknown (26153)
  --module-version N     radio module version word (0x0105)
  --module-platform N    radio module platform (18)
  --module-print N       radio module print (31)
  --firmware-class N     class the module reports once new firmware runs (26153)
  --module-kind 4|5      4: module bootloader; 5: DFU mode for the DFU tool (4)
  --power-on-text TEXT   text at the end of the power-on frame, up to 90 bytes (NINA-BL)
  --dfu-version N        version a DFU-kind module runs after a good package (0x0201)
  --restart-ms N         time the module needs to restart after a write (3000)

Faults (--fault NAME, as often as needed; --fault K:NAME for logger K alone;
NAME=N for a fault that strikes the first N times only, as a loose contact
or a hiccup that an update run again gets past):
  Logger (N counts replies):
    silent               never reply
    bad-crc              replies carry a wrong CRC
    short-reply          replies of 7 bytes
    refuse               set the refusal bit 0x20 in every reply
  Module bootloader (W is por, begin, block:K or end; blocks count from 1; N
  counts power-on frames, or the times W comes):
    no-por               no power-on frame
    por-type             a power-on frame of another type
    por-short            a power-on frame of total length 9
    por-flag             a power-on frame with flag bit 0 clear
    long-first           a long frame instead of the power-on frame
    statusN@W            answer W with status N (11: answer error, other: reject)
    silent@W             no answer to W
    bad-crc@W            the answer to W carries a wrong checksum
    vanish@W             the line vanishes at W, as when a USB cable is pulled
    chatter              short frames between every request and its answer
    chatter@W            short frames every 100 ms for 3 minutes instead of the answer to W
    corrupt@block:K      block K arrives damaged (the image then fails its checks)
    keep-old             the module keeps its old firmware whatever it receives
                         (N counts updates)
  DFU mode:
    dfu-bad-package      the module refuses every package
    dfu-silent           the module never answers the DFU tool
)";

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

// NAME strikes every time, NAME=N the first N times only.
void AddFault(TSimConfig& config, const std::string& fault) {
  TFaultTimes times = cAlways;
  const auto equals = fault.rfind('=');
  if (equals != std::string::npos) {
    times.Left = static_cast<int>(std::min<uint32_t>(Number(fault.substr(equals + 1), fault), 1000000));
    if (times.Left == 0) throw EUsage(fault + ": =N counts from 1");
  }
  const std::string text = fault.substr(0, equals);
  const auto at = text.find('@');
  const std::string name = text.substr(0, at);
  if (at != std::string::npos) {
    const TFlashPoint point = ParsePoint(text.substr(at + 1), fault);
    if (name == "corrupt") {
      if (point.Stage != TFlashPoint::Block) throw EUsage(fault + ": only a block can be damaged");
      config.CorruptBlock = point.BlockNumber;
      config.CorruptTimes = times;
      return;
    }
    TAnswerFault answer{TAnswerFault::Status, 11, point, times};
    if (name == "silent") answer.Kind = TAnswerFault::Silent;
    else if (name == "bad-crc") answer.Kind = TAnswerFault::BadCrc;
    else if (name == "vanish") answer.Kind = TAnswerFault::Vanish;
    else if (name == "chatter") answer.Kind = TAnswerFault::Chatter;
    else if (name.rfind("status", 0) == 0 && name.size() > 6) {
      const uint32_t status = Number(name.substr(6), fault);
      if (status > 255) throw EUsage(fault + ": a status is one byte");
      answer.StatusByte = static_cast<uint8_t>(status);
    } else throw EUsage("unknown fault '" + fault + "' (see --help)");
    if (point.Stage == TFlashPoint::Por && answer.Kind != TAnswerFault::Vanish)
      throw EUsage(fault + ": the power-on frame is no answer; use no-por, por-type, ...");
    config.AnswerFaults.push_back(answer);
    return;
  }
  static const struct {
    const char* Name;
    TPorFault Kind;
  } cPorFaults[] = {{"no-por", TPorFault::Missing},
                    {"por-type", TPorFault::OtherType},
                    {"por-short", TPorFault::TooShort},
                    {"por-flag", TPorFault::FlagClear},
                    {"long-first", TPorFault::LongFirst}};
  for (const auto& por : cPorFaults) {
    if (name != por.Name) continue;
    config.Por = por.Kind;
    config.PorTimes = times;
    return;
  }
  TFaultTimes* counted = name == "silent"            ? &config.Silent
                         : name == "bad-crc"         ? &config.BadCrc
                         : name == "short-reply"     ? &config.ShortReplies
                         : name == "refuse"          ? &config.Refuse
                         : name == "chatter"         ? &config.Chatter
                         : name == "keep-old"        ? &config.KeepOld
                         : name == "dfu-bad-package" ? &config.DfuBadPackage
                         : name == "dfu-silent"      ? &config.DfuSilent
                                                     : nullptr;
  if (!counted) throw EUsage("unknown fault '" + fault + "' (see --help)");
  *counted = times;
}

}  // namespace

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
    if (option == "--help" || option == "-h") options.Help = true;
    else if (option == "--link") options.Link = value();
    else if (option == "--pace") options.Pace = true;
    else if (option == "--quiet") options.Quiet = true;
    else if (option == "--count") {
      options.Count = static_cast<int>(Number(value(), option));
      if (options.Count < 1 || options.Count > 64) throw EUsage("--count is 1 to 64");
    } else if (option == "--fault") {
      const std::string& fault = value();
      const auto colon = fault.find(':');
      const bool forOne = colon != std::string::npos && colon > 0 &&
                          fault.find_first_not_of("0123456789") == colon;
      if (forOne) ownFaults.emplace_back(Number(fault.substr(0, colon), option), fault.substr(colon + 1));
      else AddFault(c, fault);
    }
    else if (option == "--logger-class") c.LoggerClass = Word(value(), option);
    else if (option == "--logger-version") c.LoggerVersion = Word(value(), option);
    else if (option == "--update-class") c.UpdateClass = Word(value(), option);
    else if (option == "--update-platform") c.UpdatePlatform = Word(value(), option);
    else if (option == "--update-print") c.UpdatePrint = Word(value(), option);
    else if (option == "--module-class") c.ModuleClass = Word(value(), option);
    else if (option == "--module-version") c.ModuleVersion = Word(value(), option);
    else if (option == "--module-platform") c.ModulePlatform = Word(value(), option);
    else if (option == "--module-print") c.ModulePrint = Word(value(), option);
    else if (option == "--firmware-class") c.FirmwareClass = Word(value(), option);
    else if (option == "--dfu-version") c.DfuVersion = Word(value(), option);
    else if (option == "--restart-ms") c.RestartMs = Number(value(), option);
    else if (option == "--power-on-text") {
      c.PowerOnText = value();
      if (c.PowerOnText.size() > 90) throw EUsage("--power-on-text: at most 90 bytes");
    }
    else if (option == "--module-kind") {
      c.ModuleKind = static_cast<int>(Number(value(), option));
      if (c.ModuleKind != 4 && c.ModuleKind != 5) throw EUsage("--module-kind is 4 or 5");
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
