// The CLI's options, and outside text made safe for JSON, terminals and report files.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>

#include "cli/uCliOptions.h"
#include "common/uJson.h"
#include "common/uSafeText.h"

namespace {

// Only the first equals sign parts name from value, so "--description=a=b.txt" keeps "a=b.txt"
// whole. Both spellings must fill the same fields, which is why one loop checks the two results.
TEST(CliOptions, TheEqualsFormIsTheSpacedForm) {
  const auto spaced = ParseCliOptions({"--port", "serial:A1", "--max-repeats", "3", "--description", "a=b.txt"});
  const auto joined = ParseCliOptions({"--port=serial:A1", "--max-repeats=3", "--description=a=b.txt"});
  for (const auto* options : {&spaced, &joined}) {
    EXPECT_EQ(options->Port, "serial:A1");
    EXPECT_EQ(options->MaxRepeats, 3);
    EXPECT_EQ(options->Description, "a=b.txt");
  }
}

// The short options of the field's habits, each its long one.
TEST(CliOptions, ShortOptionsAreTheirLongOnes) {
  const struct {
    const char* Short;
    const char* Long;
  } pairs[] = {{"-p", "--port"}, {"-y", "--yes"},     {"-j", "--json"}, {"-q", "--quiet"},
               {"-v", "--verbose"}, {"-V", "--version"}, {"-h", "--help"}};
  for (const auto& pair : pairs) {
    // Short is tested for null before it is compared, because an option may have no short form.
    // The std::string makes this a comparison of text rather than of pointers.
    const auto* option = &*std::find_if(CliOptionTable().begin(), CliOptionTable().end(),
                                        [&](const TCliOption& o) { return o.Short && o.Short == std::string(pair.Short); });
    EXPECT_STREQ(option->Name, pair.Long) << pair.Short;
  }
  // A repeated -p adds a port instead of replacing the earlier one, and Ports keeps the order of
  // the command line.
  const auto options = ParseCliOptions({"-p", "ttyUSB0", "-y", "-j", "-q", "-p", "ttyUSB1"});
  EXPECT_EQ(options.Ports, (std::vector<std::string>{"ttyUSB0", "ttyUSB1"}));
  EXPECT_TRUE(options.Yes && options.Json && options.Quiet);
  // -V and -h are accepted without a port, unlike --check alone, which is refused below for the
  // lack of one.
  EXPECT_TRUE(ParseCliOptions({"-V"}).Version);
  EXPECT_TRUE(ParseCliOptions({"-h"}).Help);
  EXPECT_TRUE(ParseCliOptions({"-p", "x", "-v"}).Verbose);
}

TEST(CliOptions, RefusalsSayWhy) {
  // Says is a part of the expected message, not all of it. Most cases name a valid port first, so
  // that the missing port is not what gets reported. Two tag cases sit one past a limit: "a" and
  // 32 times "b" is 33 characters where 32 are allowed, and 201 bytes exceed 200. The literal
  // before "cba" is split because a hex escape would otherwise take in the letters after it.
  const struct {
    std::vector<std::string> Args;
    const char* Says;
  } cases[] = {
      {{"--port=x", "--yes=no"}, "--yes takes no value"},
      {{"--port=x", "--bogus=1"}, "unknown option '--bogus'"},
      {{"--port=x", "--max-repeats=x"}, "is not a count"},
      {{"--port"}, "--port needs a value"},
      {{"--port", "--yes"}, "--port needs a value"},
      {{"--port", ""}, "--port needs a value, not an empty one"},
      {{"--port=x", "--description", ""}, "--description needs a value, not an empty one"},
      {{"--port=x", "--record="}, "--record needs a value, not an empty one"},
      {{"--watch", "--yes", "--port-filter", ""}, "--port-filter needs a value, not an empty one"},
      {{"--watch", "--yes", "--check"}, "--check takes one port, not --watch"},
      {{"--check"}, "--port PORT is required"},
      {{"--watch"}, "--watch needs --yes"},
      {{"-p", "-y"}, "-p needs a value"},
      {{"--watch", "--yes", "--port", "x"}, "choose them with --port-filter, not --port"},
      {{"-p", "x", "--no-record", "--record", "r.jsonl"}, "--record and --no-record: choose one"},
      {{"-p", "rfc2217://host"}, "\"rfc2217://host\" is no network port: no :PORT after the host"},
      {{"-p", "x", "-p", "rfc2217://host:0"}, "the port is not a number from 1 to 65535"},
      {{"-p", "x", "--tag", "a" + std::string(32, 'b') + "=1"}, "is not a letter followed by up to 31 letters"},
      {{"-p", "x", "--tag", "note=" + std::string(201, 'x')}, "--tag note: the value is longer than 200 bytes"},
      {{"-p", "x", "--tag", "note=\xE2\x80\xAE" "cba"}, "--tag note: the value holds a control character"},
      {{"-p", "x", "--tag", "note=\xB5s"}, "--tag note: the value is not UTF-8"},
      // The first mistake on the line is the one told.
      {{"-p", "x", "--max-repeats", "abc", "--bogus"}, "--max-repeats: 'abc' is not a count"},
  };
  // The failure line is reached only if parsing did not throw. It records the miss without leaving
  // the loop, so the remaining cases still run. An exception other than EUsage is not caught here
  // and fails the test.
  for (const auto& c : cases) {
    try {
      ParseCliOptions(c.Args);
      ADD_FAILURE() << c.Says << ": not refused";
    } catch (const EUsage& e) {
      EXPECT_NE(std::string(e.what()).find(c.Says), std::string::npos) << e.what();
    }
  }
}

// A run for one port in bench and station mode gets what shapes a run and
// nothing of what is the parent's; a new option must be placed here first.
TEST(CliOptions, EveryOptionSaysWhetherARunForOnePortGetsIt) {
  // True means that the option's GivenToChild is set in the table. --port, --json and --yes are
  // false although they appear in the child's arguments below: they do not come through
  // GivenToChild.
  const std::map<std::string, bool> passedOn = {
      {"--port", false},          {"--all", false},          {"--watch", false},         {"--port-filter", false},
      {"--yes", false},           {"--json", false},         {"--max-repeats", true},    {"--trace", true},
      {"--list-ports", false},    {"--check", false},        {"--list-firmware", false}, {"--record", true},
      {"--no-record", true},      {"--help", false},         {"--version", false},       {"--read-info-only", true},
      {"--no-class-check", true}, {"--description", true},     {"--quiet", false},         {"--verbose", false},
      {"--completion", false},    {"--skip-current", true},      {"--tag", true},
  };
  for (const auto& option : CliOptionTable()) {
    // Stops the test at an option the map does not list, before at() on the next line would throw
    // for it without saying what to do.
    ASSERT_EQ(passedOn.count(option.Name), 1u) << option.Name << ": say whether a run for one port gets it";
    EXPECT_EQ(option.GivenToChild != nullptr, passedOn.at(option.Name)) << option.Name;
  }
  // The child for "b" gets its own port and not "a". The arguments follow in the order expected
  // below, always in the spaced form, so "--tag=line=3" comes out as two arguments. "unit=SN 7"
  // stays a single argument despite its space, and both tags are kept.
  const auto options =
      ParseCliOptions({"--port", "a", "--port", "b", "--json", "--yes", "--max-repeats", "3", "--trace", "--record",
                       "r.jsonl", "--tag", "unit=SN 7", "--tag=line=3", "--no-class-check", "--description=d.txt"});
  EXPECT_EQ(ChildArgs(options, "b"), (std::vector<std::string>{"--port", "b", "--json", "--yes", "--max-repeats", "3",
                                                               "--trace", "--record", "r.jsonl", "--tag", "unit=SN 7",
                                                               "--tag", "line=3", "--no-class-check", "--description",
                                                               "d.txt"}));
}

// A byte that is no UTF-8 becomes U+FFFD: an escape such as \u00b5 would
// read as the character µ, which was not there.
TEST(JsonString, KeepsUtf8AndEscapesEverythingElse) {
  const std::string cReplacement = "\xEF\xBF\xBD";
  const struct {
    std::string Text;
    std::string Json;
  } cases[] = {
      {"plain \"quoted\" back\\slash", R"("plain \"quoted\" back\\slash")"},
      {"line\nend\x7F", R"("line\u000aend\u007f")"},
      {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x94\x8C", "\"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x94\x8C\""},
      {"Latin-1 \xB5s", "\"Latin-1 " + cReplacement + "s\""},
      {"cut \xE2\x82", "\"cut " + cReplacement + cReplacement + "\""},
      {"overlong \xC0\x80", "\"overlong " + cReplacement + cReplacement + "\""},
      {"surrogate \xED\xA0\x80", "\"surrogate " + cReplacement + cReplacement + cReplacement + "\""},
      {"beyond \xF4\x90\x80\x80", "\"beyond " + cReplacement + cReplacement + cReplacement + cReplacement + "\""},
  };
  for (const auto& c : cases) EXPECT_EQ(JsonString(c.Text), c.Json) << c.Text;
}

// What acts unseen when printed (C1 controls, the marks, overrides and
// isolates that reorder text, the separators that end a line) is written as
// an escape, and a reader gets the same text back.
TEST(JsonString, EscapesWhatActsUnseenAndReadsBackTheSame) {
  // The last case holds the edges of the escaped ranges: U+00A0 follows the C1 controls, U+200D
  // comes before the marks, U+202F follows the overrides and U+206A follows the isolates. A range
  // widened by one would escape one of them and fail here.
  const struct {
    std::string Text;
    std::string Json;
  } cases[] = {
      {"C1 \xC2\x80 \xC2\x85 \xC2\x9B" "31m \xC2\x9F", R"("C1 \u0080 \u0085 \u009b31m \u009f")"},
      {"abc\xE2\x80\xAE" "fed.exe", R"("abc\u202efed.exe")"},
      {"\xE2\x80\x8E\xE2\x80\x8F", R"("\u200e\u200f")"},
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", R"("\u202a\u202b\u202c\u202d")"},
      {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", R"("\u2066\u2067\u2068\u2069")"},
      {"line\xE2\x80\xA8paragraph\xE2\x80\xA9", R"("line\u2028paragraph\u2029")"},
      // Their neighbours are characters like any other.
      {"\xC2\xA0\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xAA \xC2\xB5",
       "\"\xC2\xA0\xE2\x80\x8D\xE2\x80\xAF\xE2\x81\xAA \xC2\xB5\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonString(c.Text), c.Json) << c.Json;
    // Parsing with an independent JSON reader shows that the escapes change only the spelling, not
    // the text. This holds for valid UTF-8 such as these cases; a replaced byte could not be read
    // back.
    EXPECT_EQ(nlohmann::json::parse(JsonString(c.Text)).get<std::string>(), c.Text) << c.Json;
  }
}

TEST(SafeText, ShowsWhatCouldSteerATerminalAndKeepsTheRest) {
  const struct {
    std::string Text;
    std::string Shown;
  } cases[] = {
      {"FT232R \xC3\xBC \xE2\x82\xAC", "FT232R \xC3\xBC \xE2\x82\xAC"},
      {"esc\x1B[2Jbel\x07" "cr\rdel\x7F", R"(esc\x1B[2Jbel\x07cr\x0Ddel\x7F)"},
      {"C1 as UTF-8 \xC2\x9B" "31m \xC2\x80", R"(C1 as UTF-8 \u009B31m \u0080)"},
      {"lone \x9B" "31m \x85", R"(lone \x9B31m \x85)"},
      {"abc\xE2\x80\xAE" "fed", R"(abc\u202Efed)"},
      {"\xE2\x80\xAA\xE2\x80\xAD\xE2\x81\xA6\xE2\x81\xA9", R"(\u202A\u202D\u2066\u2069)"},
      // Marks that turn a line, separators that break it, what shows nothing.
      {"\xD8\x9C" "a\xE2\x80\x8F" "b\xE2\x80\xA8" "c\xE2\x80\xA9", R"(\u061Ca\u200Fb\u2028c\u2029)"},
      {"x\xE2\x80\x8By\xEF\xBB\xBFz\xF3\xA0\x80\x81", R"(x\u200By\uFEFFz\U000E0001)"},
      // The joiners that scripts and emoji need stay.
      {"\xE2\x81\xAA, \xE2\x80\x8C and \xE2\x80\x8D stay", "\xE2\x81\xAA, \xE2\x80\x8C and \xE2\x80\x8D stay"},
      {"cut \xE2\x80", R"(cut \xE2\x80)"},
  };
  for (const auto& c : cases) EXPECT_EQ(SafeText(c.Text), c.Shown) << c.Shown;
}

}  // namespace
