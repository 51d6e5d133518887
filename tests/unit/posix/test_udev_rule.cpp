// The udev rule that the package installs, read as udev reads it, against
// the device chains of an FTDI adapter and of USB modems: only the adapter
// is given to the user and kept from ModemManager.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// A device and its parents, the tty first.
struct TDevice {
  std::string Subsystem, Driver;
};
using TChain = std::vector<TDevice>;

struct TKey {
  std::string Name, Arg, Op, Value;
};

struct TOutcome {
  std::set<std::string> Tags;
  std::map<std::string, std::string> Env;
};

std::vector<std::vector<TKey>> ReadRules(const std::string& file) {
  std::ifstream in(file);
  std::vector<std::vector<TKey>> rules;
  const std::regex key(R"re(\s*([A-Z_]+)(?:\{([^}]*)\})?\s*(==|!=|\+=|=)\s*"([^"]*)"\s*,?)re");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<TKey> rule;
    for (std::sregex_iterator it(line.begin(), line.end(), key), end; it != end; ++it)
      rule.push_back({(*it)[1], (*it)[2], (*it)[3], (*it)[4]});
    rules.push_back(rule);
  }
  return rules;
}

bool Glob(const std::string& value, const std::string& pattern) {
  return pattern == "*" || value == pattern;
}

// Applies the rules in order as udev does for an "add" of the chain's tty:
// SUBSYSTEMS and DRIVERS must hold together on one device of the chain.
TOutcome Apply(const std::vector<std::vector<TKey>>& rules, const TChain& chain) {
  TOutcome outcome;
  std::string skipTo;
  for (const auto& rule : rules) {
    if (!skipTo.empty()) {
      if (rule.size() == 1 && rule[0].Name == "LABEL" && rule[0].Value == skipTo) skipTo.clear();
      continue;
    }
    bool matches = true;
    std::vector<const TKey*> parentKeys;
    for (const auto& k : rule) {
      if (k.Op != "==" && k.Op != "!=") continue;
      if (k.Name == "SUBSYSTEMS" || k.Name == "DRIVERS") {
        parentKeys.push_back(&k);
        continue;
      }
      const std::string value = k.Name == "ACTION" ? "add" : k.Name == "SUBSYSTEM" ? chain[0].Subsystem : "?";
      if (value == "?") ADD_FAILURE() << "a key this reader does not know: " << k.Name;
      matches = matches && (Glob(value, k.Value) == (k.Op == "=="));
    }
    if (!parentKeys.empty()) {
      bool onOne = false;
      for (const auto& device : chain) {
        bool all = true;
        for (const TKey* k : parentKeys)
          all = all && Glob(k->Name == "SUBSYSTEMS" ? device.Subsystem : device.Driver, k->Value);
        onOne = onOne || all;
      }
      matches = matches && onOne;
    }
    if (!matches) continue;
    for (const auto& k : rule) {
      if (k.Name == "TAG" && k.Op == "+=") outcome.Tags.insert(k.Value);
      if (k.Name == "ENV" && k.Op == "=") outcome.Env[k.Arg] = k.Value;
      if (k.Name == "GOTO") skipTo = k.Value;
    }
  }
  return outcome;
}

TEST(UdevRule, TakesTheFtdiAdapterAndLeavesModemsAlone) {
  const auto rules = ReadRules(std::string(ZOT_SOURCE_DIR) + "/packaging/linux/70-zot-update.rules");
  ASSERT_FALSE(rules.empty());
  const struct {
    const char* Name;
    TChain Chain;
    bool Taken;
  } cases[] = {
      {"FTDI adapter", {{"tty", ""}, {"usb-serial", "ftdi_sio"}, {"usb", "ftdi_sio"}, {"usb", "usb"}}, true},
      {"modem on option", {{"tty", ""}, {"usb-serial", "option1"}, {"usb", "option"}, {"usb", "usb"}}, false},
      {"modem on qcserial", {{"tty", ""}, {"usb-serial", "qcserial"}, {"usb", "qcserial"}, {"usb", "usb"}}, false},
      {"CDC ACM modem", {{"tty", ""}, {"usb", "cdc_acm"}, {"usb", "usb"}}, false},
      {"the board's own port", {{"tty", ""}, {"platform", "serial8250"}}, false},
      {"an FTDI chip that is no tty", {{"usb", "ftdi_sio"}, {"usb", "usb"}}, false},
  };
  for (const auto& c : cases) {
    const TOutcome outcome = Apply(rules, c.Chain);
    EXPECT_EQ(outcome.Tags.count("uaccess") == 1, c.Taken) << c.Name;
    EXPECT_EQ(outcome.Env.count("ID_MM_DEVICE_IGNORE") == 1 && outcome.Env.at("ID_MM_DEVICE_IGNORE") == "1", c.Taken)
        << c.Name;
  }
}

}  // namespace
