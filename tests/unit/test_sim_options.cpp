// The simulated logger's command line: every fault and module kind that its
// help names is taken in the forms the help gives, the manual page gives the
// kinds as the help does, and what is wrong is refused with why.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/uSimLogger.h"
#include "sim/uSimModuleKinds.h"
#include "sim/uSimOptions.h"

namespace {

// The fault names of --help: the first word of each line indented by four
// below "Faults".
std::vector<std::string> FaultsInTheHelp() {
  std::istringstream help(SimHelp());
  std::vector<std::string> faults;
  bool inFaults = false;
  for (std::string line; std::getline(help, line);) {
    if (line.rfind("Faults", 0) == 0) inFaults = true;
    if (inFaults && line.size() > 4 && line.compare(0, 4, "    ") == 0 && line[4] >= 'a' && line[4] <= 'z')
      faults.push_back(line.substr(4, line.find(' ', 4) - 4));
  }
  return faults;
}

// An option's entry in --help: its value and what it says, as
// "  --module-kind 4|5      4: module bootloader; ...", with the lines that
// continue it (indented further) joined.
struct THelpLine {
  std::string Value, Says;
};

THelpLine HelpOf(const std::string& option) {
  std::istringstream help(SimHelp());
  THelpLine entry;
  for (std::string line; std::getline(help, line);) {
    if (!entry.Says.empty()) {
      if (line.rfind("    ", 0) != 0 || line.find_first_not_of(' ') < 8) break;
      entry.Says += " " + line.substr(line.find_first_not_of(' '));
      continue;
    }
    if (line.rfind("  " + option + " ", 0) != 0) continue;
    const auto value = line.find_first_not_of(' ', option.size() + 2);
    const auto gap = line.find(' ', value);
    entry = {line.substr(value, gap - value), line.substr(line.find_first_not_of(' ', gap))};
  }
  return entry;
}

// "statusN@W" as a user writes it: "status12@block:2".
std::string AsWritten(std::string fault) {
  const auto replace = [&](const std::string& placeholder, const std::string& value) {
    if (const auto at = fault.find(placeholder); at != std::string::npos) fault.replace(at, placeholder.size(), value);
  };
  replace("block:K", "block:2");
  replace("@W", "@block:2");
  replace("N@", "12@");
  return fault;
}

TEST(SimOptions, EveryFaultTheHelpNamesIsTakenAndChangesTheLogger) {
  const auto faults = FaultsInTheHelp();
  ASSERT_GE(faults.size(), 19u) << SimHelp();
  const TSimConfig unchanged = ParseSimOptions({}).Config;
  for (const auto& fault : faults)
    for (const std::string& written : {AsWritten(fault), AsWritten(fault) + "=2"}) {
      TSimOptions options;
      ASSERT_NO_THROW(options = ParseSimOptions({"--fault", written})) << written;
      EXPECT_FALSE(options.Config == unchanged) << written << " changed nothing";
    }
}

TEST(SimOptions, OptionsSetWhatTheySay) {
  const TSimOptions options = ParseSimOptions({"--count", "3", "--link", "/tmp/ttyLOGGER", "--logger-class", "0x10",
                                               "--module-kind", "5", "--pace", "--fault", "2:silent=1",
                                               "--restart-ms=500", "-h"});
  EXPECT_EQ(LinkOf(options, 1), "/tmp/ttyLOGGER2");
  EXPECT_EQ(options.Config.LoggerClass, 16);
  EXPECT_EQ(options.Config.ModuleKind, 5);
  EXPECT_TRUE(options.Pace);
  EXPECT_EQ(options.Config.RestartMs, 500u);
  EXPECT_TRUE(options.Help);
  ASSERT_EQ(options.Loggers.size(), 3u);
  EXPECT_EQ(options.Loggers[1].Silent.Left, 1);
  EXPECT_EQ(options.Loggers[0].Silent.Left, 0) << "a fault for logger 2 reached logger 1";
}

TEST(SimOptions, EveryModuleKindTheHelpNamesIsTakenAndMakesALogger) {
  std::istringstream named(HelpOf("--module-kind").Value);
  std::vector<std::string> kinds;
  for (std::string kind; std::getline(named, kind, '|');) kinds.push_back(kind);
  ASSERT_GE(kinds.size(), 2u) << SimHelp();
  for (const auto& kind : kinds) {
    TSimOptions options;
    ASSERT_NO_THROW(options = ParseSimOptions({"--module-kind", kind})) << kind;
    EXPECT_EQ(std::to_string(options.Config.ModuleKind), kind);
    EXPECT_NO_THROW(TSimLogger{options.Config}) << "no module of kind " << kind;
  }
}

#ifdef ZOT_SOURCE_DIR  // the manual pages are the Linux build's
TEST(SimOptions, ManualPageGivesTheModuleKindsOfTheHelp) {
  std::ifstream page(ZOT_SOURCE_DIR "/docs/man/zot-logger-sim.1");
  ASSERT_TRUE(page) << "no manual page";
  std::string line;
  while (std::getline(page, line) && line.rfind(".BR \\-\\-module\\-kind ", 0) != 0) {
  }
  // Its text: the lines up to the next request, joined.
  std::string says;
  for (std::string more; std::getline(page, more) && more.rfind('.', 0) != 0;)
    says += (says.empty() ? "" : " ") + more;
  ASSERT_FALSE(says.empty()) << "the page has no --module-kind";
  const THelpLine help = HelpOf("--module-kind");
  EXPECT_EQ(line, ".BR \\-\\-module\\-kind \" " + help.Value + "\"");
  EXPECT_EQ(says, help.Says + ".");
}
#endif

// The simulated kinds as a person reads them in a list: "4, 5 or 6".
std::string KindsAsListed() {
  const auto kinds = SimModuleKinds();
  std::string list;
  for (std::size_t i = 0; i < kinds.size(); ++i)
    list += (i == 0 ? "" : i + 1 == kinds.size() ? " or " : ", ") + std::to_string(kinds[i].Kind);
  return list;
}

TEST(SimOptions, WhatIsWrongIsRefusedWithWhy) {
  const struct {
    std::vector<std::string> Args;
    std::string Why;
  } cases[] = {
      {{"--fault", "nonsense"}, "unknown fault 'nonsense'"},
      {{"--fault", "status300@begin"}, "a status is one byte"},
      {{"--fault", "silent@por"}, "the power-on frame is no answer"},
      {{"--fault", "corrupt@end"}, "only a block can be damaged"},
      {{"--fault", "silent@block:0"}, "blocks count from 1"},
      {{"--fault", "vanish@middle"}, "'middle' is not por, begin, block:K or end"},
      {{"--fault", "silent=0"}, "=N counts from 1"},
      {{"--fault", "3:silent"}, "there is no logger 3 of 1"},
      {{"--module-kind", "99"}, "--module-kind is " + KindsAsListed()},
      {{"--logger-class", "0x10000"}, "does not fit 16 bits"},
      {{"--link"}, "--link needs a value"},
      {{"--link", ""}, "--link needs a value, not an empty one"},
      {{"--fault", "--quiet"}, "--fault needs a value"},
      {{"--pace=1"}, "--pace takes no value"},
      // The first mistake on the line is the one told.
      {{"--fault", "bogus", "--count", "0"}, "unknown fault 'bogus'"},
      {{"--count", "0", "--nope"}, "--count is 1 to 64"},
      {{"--fault", "1:bogus", "--nope"}, "unknown fault 'bogus'"},
      {{"--bogus"}, "unknown option '--bogus'"},
  };
  for (const auto& c : cases) {
    try {
      ParseSimOptions(c.Args);
      ADD_FAILURE() << c.Args[0] << " was taken";
    } catch (const EUsage& usage) {
      EXPECT_NE(std::string(usage.what()).find(c.Why), std::string::npos) << usage.what();
    }
  }
}

}  // namespace
