/*
 * Turns the arguments of zot-update-cli into a checked TCliOptions, and turns such options back
 * into arguments for copies of the program. One table, cOptions, drives the parsing, the help text
 * and the passing on, so an option is added or changed in one row. ParseCliOptions runs the Set
 * function of the row for each argument read, then tests the combinations once everything is
 * known. PassedOnArgs and ChildArgs walk the same rows through GivenToChild. What the user got
 * wrong is raised as EUsage, with a message that names the option or the value at fault.
 */
#include "cli/uCliOptions.h"

#include <cstdlib>
#include <string_view>

#include "cli/uExitStatus.h"
#include "common/uCommandLine.h"
#include "common/uSafeText.h"
#include "common/uUtf8.h"
#include "frontend/uRunRecord.h"
#include "platform/uPortKinds.h"

namespace {

// Reads the whole text as a decimal number and refuses anything left over: for "12x" strtol stops
// at the x, so *end is not the terminator. A number too large for a long comes back as the largest
// or smallest long, which the range test refuses, so the cast to int cannot lose digits.
int Count(const std::string& text, const std::string& option) {
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  // Empty text needs its own test: strtol then leaves end at the terminator and returns 0, which
  // would otherwise pass as a valid count.
  if (text.empty() || *end != '\0' || value < 0 || value > 1000)
    throw EUsage(option + ": '" + text + "' is not a count from 0 to 1000");
  return static_cast<int>(value);
}

using TGiven = std::vector<std::string>;

// In characters, the leading letter included; the message in AddTag derives its "up to 31" from
// this by subtracting one.
constexpr std::size_t cLongestTagKey = 32;
// In bytes, not characters: 100 letters of two bytes each already fill it. The help text of --tag
// spells out the 200 itself and has to be changed along with this.
constexpr std::size_t cLongestTagValue = 200;

// A tag's value is shown as it is on a terminal, in the JSON and in the
// report: no control character, nothing that turns the text around, and
// UTF-8 throughout (utf8 says which of these failed).
bool IsPlainText(const std::string& text, bool& utf8) {
  // Set before the scan so that a return for a forbidden character leaves it true; only a broken
  // sequence turns it false, and AddTag picks its message by that.
  utf8 = true;
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) {
      // Tab and line feed are below 0x20 as well, so a value cannot span lines or hold tabs.
      if (c < 0x20 || c == 0x7F) return false;
      ++at;
      continue;
    }
    const std::size_t length = Utf8SequenceAt(text, at);
    // The assignment is also the return value: one statement reports the text as refused and names
    // UTF-8 as the cause.
    if (length == 0) return utf8 = false;
    const char32_t code = Utf8CodePoint(text, at, length);
    // Looks at code points because these characters pass the byte test above: U+0085, a control
    // character, is the two bytes C2 85. The ranges are the C1 controls, the line and paragraph
    // separators with the direction embeddings and overrides, the direction isolates, and the two
    // direction marks.
    if ((code >= 0x80 && code <= 0x9F) || (code >= 0x2028 && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069) ||
        code == 0x200E || code == 0x200F)
      return false;
    // Steps over the whole sequence, so that its continuation bytes are not taken for the start of
    // another.
    at += length;
  }
  return true;
}

// "order=4711": a key that scripts can use as a name, a value of one line
// of text; each key once.
void AddTag(TCliOptions& options, const std::string& given) {
  // The first '=' divides key from value, so "note=a=b" gives the key "note" and the value "a=b".
  // Nothing is stored until every test has passed.
  const auto equals = given.find('=');
  if (equals == std::string::npos) throw EUsage("--tag: '" + SafeText(given) + "' is not KEY=VALUE");
  const std::string key = given.substr(0, equals), value = given.substr(equals + 1);
  const char* const letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // The test for an empty key comes first because key[0] is looked at further on. Once this has
  // passed, the key is plain ASCII without '=', which is why the later messages print it without
  // SafeText, and why it can be joined to its value again for a copy.
  const bool keyIsAName = !key.empty() && key.size() <= cLongestTagKey &&
                          std::string_view(letters).find(key[0]) != std::string_view::npos &&
                          key.find_first_not_of(std::string(letters) + "0123456789._-") == std::string::npos;
  if (!keyIsAName)
    throw EUsage("--tag: the key '" + SafeText(key) + "' is not a letter followed by up to " +
                    std::to_string(cLongestTagKey - 1) + " letters, digits, '.', '_' or '-'");
  if (value.empty()) throw EUsage("--tag " + key + ": the value is empty");
  if (value.size() > cLongestTagValue)
    throw EUsage("--tag " + key + ": the value is longer than " + std::to_string(cLongestTagValue) + " bytes");
  bool utf8 = true;
  if (!IsPlainText(value, utf8))
    throw EUsage("--tag " + key + (utf8 ? ": the value holds a control character" : ": the value is not UTF-8"));
  // Keys are compared exactly, so "order" and "Order" are two different tags.
  for (const auto& tag : options.Tags)
    if (tag.first == key) throw EUsage("--tag " + key + " is given twice");
  options.Tags.emplace_back(key, value);
}

// Gives one argument or none, so a flag that is off leaves no trace in the copy's command line.
TGiven PassFlag(const char* name, bool set) { return set ? TGiven{name} : TGiven{}; }
// Name and value become two separate arguments, so a value with blanks needs no quoting here. An
// empty value counts as not given.
TGiven PassValue(const char* name, const std::string& value) { return value.empty() ? TGiven{} : TGiven{name, value}; }

// Every option: how it is written, what --help says of it, how it is set,
// and how a run for one port in a copy of this program (bench and station
// mode) gets it: passed on as given, or not at all (the parent's own
// business). --help lists them in this order.
const std::vector<TCliOption> cOptions = {
    {.Name = "--port",
     .Short = "-p",
     .Value = "PORT",
     .Help = "the logger's serial port: a name (ttyUSB0, COM5), a path (/dev/ttyACM0), serial:SN (the adapter with "
             "that serial number), usb:PATH (the adapter at that USB path, e.g. 1-1.2), auto (the one USB serial "
             "port present) or rfc2217://HOST:PORT (a port that a network serial server offers with RFC 2217, such "
             "as ser2net's); given more than once, bench mode: one update per port side by side, each in a process "
             "of its own, shown together, with a summary at the end",
     .Set = [](TCliOptions& o, const std::string& v) { o.Ports.push_back(v); }},
    {.Name = "--all",
     .Help = "bench mode on every USB serial port present",
     .Set = [](TCliOptions& o, const std::string&) { o.All = true; }},
    {.Name = "--watch",
     .Help = "station mode: wait for adapters to be plugged in, update each new one, run it again only after it was "
             "unplugged; until Ctrl-C (the first stops taking new adapters and lets the runs end, a second cancels "
             "them); needs --yes",
     .Set = [](TCliOptions& o, const std::string&) { o.Watch = true; }},
    {.Name = "--port-filter",
     .Value = "FILTER",
     .Help = "the adapters that --watch takes: serial:SN, usb:PATH or vid:pid (such as 0403:6001); all without it",
     .Set = [](TCliOptions& o, const std::string& v) { o.PortFilter = v; }},
    {.Name = "--yes",
     .Short = "-y",
     .Help = "answer the question about stored measurements with yes; without it the question is asked on the "
             "terminal, and the run is refused when there is no terminal",
     .Set = [](TCliOptions& o, const std::string&) { o.Yes = true; }},
    {.Name = "--json",
     .Short = "-j",
     .Help = "JSON lines on standard output, one object per line: the start, each worker event, the result (and in "
             "bench and station mode a summary); report lines go to standard error; the fields are described in "
             "docs/json.md",
     .Set = [](TCliOptions& o, const std::string&) { o.Json = true; }},
    {.Name = "--quiet",
     .Short = "-q",
     .Help = "print only the result line, a failure's cause and errors; with --list-ports only the port names",
     .Set = [](TCliOptions& o, const std::string&) { o.Quiet = true; }},
    {.Name = "--verbose",
     .Short = "-v",
     .Help = "print the failure's detail lines besides: the step that failed and why",
     .Set = [](TCliOptions& o, const std::string&) { o.Verbose = true; }},
    {.Name = "--max-repeats",
     .Value = "N",
     .Help = "restarts after the logger stopped answering (default 10)",
     .Set = [](TCliOptions& o, const std::string& v) { o.MaxRepeats = Count(v, "--max-repeats"); },
     .GivenToChild = [](const TCliOptions& o) { return TGiven{"--max-repeats", std::to_string(o.MaxRepeats)}; }},
    {.Name = "--trace",
     .Help = "every frame sent and received, as hex with its time, on standard error",
     .Set = [](TCliOptions& o, const std::string&) { o.Trace = true; },
     .GivenToChild = [](const TCliOptions& o) { return PassFlag("--trace", o.Trace); }},
    {.Name = "--record",
     .Value = "FILE",
     .Help = "append the run's record to FILE instead of $XDG_STATE_HOME/zot-update/runs.jsonl (by default "
             "~/.local/state/zot-update/runs.jsonl); the run's report goes to runs/ beside it",
     .Set = [](TCliOptions& o, const std::string& v) { o.Record = v; },
     .GivenToChild = [](const TCliOptions& o) { return PassValue("--record", o.Record); }},
    {.Name = "--no-record",
     .Help = "keep no record of the run",
     .Set = [](TCliOptions& o, const std::string&) { o.NoRecord = true; },
     .GivenToChild = [](const TCliOptions& o) { return PassFlag("--no-record", o.NoRecord); }},
    {.Name = "--tag",
     .Value = "KEY=VALUE",
     .Help = "tell which unit, operator or order the run is for, such as order=4711; kept in the JSON start and "
             "result, the record and the report; as often as needed, each KEY once (a letter, then letters, digits, "
             "'.', '_' or '-'); VALUE is one line of text of up to 200 bytes",
     .Set = AddTag,
     .GivenToChild =
         [](const TCliOptions& o) {
           // Rebuilds one --tag per pair in the order given. The copy splits at the first '=', and
           // as a key holds none, it arrives at the same pairs.
           TGiven given;
           for (const auto& [key, value] : o.Tags) given.insert(given.end(), {"--tag", key + "=" + value});
           return given;
         }},
    {.Name = "--list-ports",
     .Help = "list the USB serial ports with their adapters and exit",
     .Set = [](TCliOptions& o, const std::string&) { o.ListPorts = true; }},
    {.Name = "--check",
     .Help = "check the port and this program without sending a byte: one line per check, ok or the problem and its "
             "fix",
     .Set = [](TCliOptions& o, const std::string&) { o.Check = true; }},
    {.Name = "--list-firmware",
     .Help = "list the firmware that this program carries and exit",
     .Set = [](TCliOptions& o, const std::string&) { o.ListFirmware = true; }},
    {.Name = "--completion",
     .Value = "SHELL",
     .Help = "print the completion script for SHELL (bash or zsh) and exit",
     .Set =
         [](TCliOptions& o, const std::string& v) {
           // Refused while the arguments are still being read, so a Completion that is not empty
           // is one of these two names.
           if (v != "bash" && v != "zsh") throw EUsage("--completion: '" + v + "' is not bash or zsh");
           o.Completion = v;
         }},
    {.Name = "--help",
     .Short = "-h",
     .Help = "show this text",
     .Set = [](TCliOptions& o, const std::string&) { o.Help = true; }},
    {.Name = "--version",
     .Short = "-V",
     .Help = "show the version, its commit and build date, and the firmware carried",
     .Set = [](TCliOptions& o, const std::string&) { o.Version = true; }},
    {.Name = "--read-info-only",
     .Help = "identify logger and module and choose the firmware, writing nothing (exit status 0; the result says "
             "\"Only read update info!\")",
     .Set = [](TCliOptions& o, const std::string&) { o.ReadInfoOnly = true; },
     .GivenToChild = [](const TCliOptions& o) { return PassFlag("--read-info-only", o.ReadInfoOnly); }},
    {.Name = "--skip-current",
     .Help = "leave a module that already runs the chosen firmware as it is: nothing is written and the exit status "
             "is 0",
     .Set = [](TCliOptions& o, const std::string&) { o.SkipCurrent = true; },
     .GivenToChild = [](const TCliOptions& o) { return PassFlag("--skip-current", o.SkipCurrent); }},
    {.Name = "--no-class-check",
     .Help = "choose firmware without comparing the module's class",
     .Internal = true,
     .Set = [](TCliOptions& o, const std::string&) { o.NoClassCheck = true; },
     .GivenToChild = [](const TCliOptions& o) { return PassFlag("--no-class-check", o.NoClassCheck); }},
    {.Name = "--description",
     .Value = "FILE",
     .Help = "check the firmware description FILE instead of the built-in entries",
     .Internal = true,
     .Set = [](TCliOptions& o, const std::string& v) { o.Description = v; },
     .GivenToChild = [](const TCliOptions& o) { return PassValue("--description", o.Description); }},
};

const char* const cUsage = R"(Usage: zot-update-cli -p PORT [OPTIONS]
       zot-update-cli -p PORT -p PORT ... | --all [OPTIONS]
       zot-update-cli --watch --yes [--port-filter FILTER] [OPTIONS]
       zot-update-cli --check -p PORT [--json]
       zot-update-cli --list-ports | --list-firmware [--json] | --help | --version [--json]

Updates the firmware of the WLAN radio module inside a ZOT data logger over a
serial line, as the desktop program does: report lines on standard output, a
progress bar on the terminal, and the result as the last line.
)";

// Heads the list that CliHelp builds from RunExitStatuses.
const char* const cExitStatusHead = R"(
Exit status (in bench and station mode: 0 when every run succeeded, else 2;
75 when a station's program file was replaced and it must be started again):
)";

// Written out by hand, unlike the list before it, so a changed status of --check has to be changed
// here too.
const char* const cCheckExitStatus = R"(
Exit status of --check (the first check that fails):
  0        every check passed
  80       the port is not there, or is no serial line
  81       this user may not open the port
  82       another process or update holds the port
  83       a system service would take the port over
  84       the built-in firmware is damaged
)";

constexpr std::size_t cOptionIndent = 24;
// The column at which the texts in cCheckExitStatus begin: two blanks, "80" and seven blanks make
// 11. Changing one without the other puts the two lists out of line.
constexpr std::size_t cStatusIndent = 11;

// "  -p, --port PORT" and its text.
std::string OptionEntry(const TCliOption& option) {
  return HelpEntry(OptionHead(option.Name, option.Short, option.Value, true), option.Help, cOptionIndent);
}

}  // namespace

// The table is built during start-up and lives as long as the program, so the reference stays
// valid. Initialisers of static objects in other source files must not call this, since the table
// may not exist yet.
const std::vector<TCliOption>& CliOptionTable() { return cOptions; }

// Goes through the table twice, first for the ordinary rows and then for the internal ones, so
// Internal alone decides under which heading an option appears, and table order holds within each.
std::string CliHelp() {
  std::string help = std::string(cUsage) + "\nOptions (also as --option=value):\n";
  for (const auto& option : cOptions)
    if (!option.Internal) help += OptionEntry(option);
  help += "\nInternal mode only (see the user guide):\n";
  for (const auto& option : cOptions)
    if (option.Internal) help += OptionEntry(option);
  help += cExitStatusHead;
  for (const auto& line : RunExitStatuses())
    help += HelpEntry("  " + std::to_string(line.Status), line.Help, cStatusIndent);
  return help + cCheckExitStatus;
}

// The combinations are tested only after the last argument has been read, so the order of options
// on the command line does not matter. Where several rules are broken, the first test below
// decides which message is shown.
TCliOptions ParseCliOptions(const std::vector<std::string>& args) {
  TCliOptions options;
  // Row is the index into the table handed over. Set may throw EUsage itself, as Count and AddTag
  // do, which ends the parsing at that argument.
  ReadCommandLine(cOptions, args, [&](const TGivenOption& given) { cOptions[given.Row].Set(options, given.Value); });
  // A listing is excused only from naming a port; the other tests still apply, so --help with both
  // --quiet and --verbose is refused.
  const bool listing = options.ListPorts || options.ListFirmware || options.Help || options.Version ||
                       !options.Completion.empty();
  // With "-p A -p B", Port is A while Ports holds both; without --port it stays empty, which the
  // test for a missing port relies on.
  if (!options.Ports.empty()) options.Port = options.Ports.front();
  if (options.Quiet && options.Verbose) throw EUsage("--quiet and --verbose: choose one");
  if (options.NoRecord && !options.Record.empty()) throw EUsage("--record and --no-record: choose one");
  if (options.Watch && !options.Yes)
    throw EUsage("--watch needs --yes: no one is there to answer the question about measurements");
  if (options.Watch && (!options.Ports.empty() || options.All))
    throw EUsage("--watch takes the adapters that come; choose them with --port-filter, not --port");
  if (options.Watch && options.Check) throw EUsage("--check takes one port, not --watch");
  // --check is not among the listings, so on its own it is refused here for want of a port.
  if (!listing && options.Port.empty() && !options.All && !options.Watch)
    throw EUsage("--port PORT is required (see --list-ports)");
  // A port's name that its kind says cannot be one is a slip in the
  // command, not a run that fails.
  for (const auto& port : options.Ports)
    if (const std::string why = PortNameProblem(port); !why.empty()) throw EUsage(why);
  return options;
}

// An empty path means that no record is kept. An empty Record, by contrast, means the default
// file, so NoRecord has to be asked first.
std::filesystem::path RecordFile(const TCliOptions& options) {
  if (options.NoRecord) return {};
  return options.Record.empty() ? DefaultRunRecord() : std::filesystem::path(options.Record);
}

// The arguments come out in table order, not in the order typed. Untouched options still give
// "--max-repeats 10", because that row passes its value on whether or not it was given.
std::vector<std::string> PassedOnArgs(const TCliOptions& options) {
  std::vector<std::string> args;
  for (const auto& option : cOptions) {
    // A row without this function must be skipped before the call through the pointer. A new
    // option that shapes a run therefore reaches the copies only once its row has a GivenToChild.
    if (!option.GivenToChild) continue;
    const auto given = option.GivenToChild(options);
    args.insert(args.end(), given.begin(), given.end());
  }
  return args;
}

// For COM5 and a parent started with --trace this gives: --port COM5 --json --yes --max-repeats 10
// --trace. The parent's --quiet and --verbose are not handed down.
std::vector<std::string> ChildArgs(const TCliOptions& options, const std::string& port) {
  // --json and --yes are put in whatever the parent's own Json and Yes say, so a copy writes JSON
  // lines and has its answer about stored measurements already.
  std::vector<std::string> args{"--port", port, "--json", "--yes"};
  const auto passedOn = PassedOnArgs(options);
  args.insert(args.end(), passedOn.begin(), passedOn.end());
  return args;
}
