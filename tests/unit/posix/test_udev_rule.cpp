// The udev rule that the package installs, read as udev reads it, against
// the device chains of an FTDI adapter and of USB modems: only the adapter
// is given to the user and kept from ModemManager, and it is the adapter
// that the station's service takes.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "frontend/uPortChoice.h"

namespace {

// A device and its parents, the tty first; a USB device has its ids as
// attributes.
struct TDevice {
  std::string Subsystem, Driver;
  std::map<std::string, std::string> Attrs = {};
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
// SUBSYSTEMS, DRIVERS and ATTRS must hold together on one device of the chain.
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
      if (k.Name == "SUBSYSTEMS" || k.Name == "DRIVERS" || k.Name == "ATTRS") {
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
        for (const TKey* k : parentKeys) {
          const auto attr = device.Attrs.find(k->Arg);
          const std::string value = k->Name == "SUBSYSTEMS" ? device.Subsystem
                                    : k->Name == "DRIVERS"  ? device.Driver
                                    : attr != device.Attrs.end() ? attr->second
                                                                 : "";
          all = all && (k->Name != "ATTRS" || attr != device.Attrs.end()) && Glob(value, k->Value);
        }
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

// A USB serial adapter's tty as sysfs chains it: the tty, the driver's
// port, the interface and the USB device with its ids.
TChain UsbTty(const std::string& portSubsystem, const std::string& driver, const std::string& vid,
              const std::string& pid) {
  TChain chain{{"tty", ""}};
  if (!portSubsystem.empty()) chain.push_back({portSubsystem, driver});
  chain.push_back({"usb", driver});
  chain.push_back({"usb", "usb", {{"idVendor", vid}, {"idProduct", pid}}});
  return chain;
}

std::vector<std::vector<TKey>> PackageRules() {
  return ReadRules(std::string(ZOT_SOURCE_DIR) + "/packaging/linux/70-zot-update.rules");
}

bool Taken(const std::vector<std::vector<TKey>>& rules, const TChain& chain) {
  const TOutcome outcome = Apply(rules, chain);
  const bool tagged = outcome.Tags.count("uaccess") == 1;
  const bool ignored = outcome.Env.count("ID_MM_DEVICE_IGNORE") == 1 && outcome.Env.at("ID_MM_DEVICE_IGNORE") == "1";
  EXPECT_EQ(tagged, ignored) << "the user's adapters are ModemManager's to leave alone, and only they";
  return tagged;
}

TEST(UdevRule, TakesTheFtdiAdapterAndLeavesModemsAlone) {
  const auto rules = PackageRules();
  ASSERT_FALSE(rules.empty());
  const struct {
    const char* Name;
    TChain Chain;
    bool Taken;
  } cases[] = {
      {"FTDI adapter", UsbTty("usb-serial", "ftdi_sio", "0403", "6001"), true},
      {"modem on option", UsbTty("usb-serial", "option1", "1199", "68c0"), false},
      {"modem on qcserial", UsbTty("usb-serial", "qcserial", "05c6", "9215"), false},
      {"CDC ACM modem", UsbTty("", "cdc_acm", "1bc7", "1201"), false},
      {"the board's own port", {{"tty", ""}, {"platform", "serial8250"}}, false},
      {"an FTDI chip that is no tty",
       {{"usb", "ftdi_sio"}, {"usb", "usb", {{"idVendor", "0403"}, {"idProduct", "6001"}}}},
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(Taken(rules, c.Chain), c.Taken) << c.Name;
}

// The station's service and the rule take the same adapters: no adapter is
// given to the user and kept from ModemManager that the station leaves, nor
// taken by the station without them.
TEST(UdevRule, TakesTheAdaptersTheStationServiceTakes) {
  const auto rules = PackageRules();
  std::ifstream unit(std::string(ZOT_SOURCE_DIR) + "/packaging/linux/zot-update-station.service");
  std::string filter;
  const std::regex execStart(R"(^ExecStart=.* --port-filter ([^ ]+))");
  for (std::string line; std::getline(unit, line);)
    if (std::smatch m; std::regex_search(line, m, execStart)) filter = m[1];
  ASSERT_FALSE(filter.empty()) << "the service's command names no --port-filter";
  const struct {
    const char* Name;
    const char* Driver;
    const char* Vid;
    const char* Pid;
  } adapters[] = {
      {"FT232R", "ftdi_sio", "0403", "6001"},  {"FT2232H", "ftdi_sio", "0403", "6010"},
      {"FT232H", "ftdi_sio", "0403", "6014"},  {"FT-X", "ftdi_sio", "0403", "6015"},
      {"CH340", "ch341-uart", "1a86", "7523"}, {"CP2102", "cp210x", "10c4", "ea60"},
      {"PL2303", "pl2303", "067b", "2303"},    {"modem on option", "option1", "1199", "68c0"},
  };
  int taken = 0;
  for (const auto& a : adapters) {
    TPortInfo port{"ttyUSB0", a.Vid, a.Pid, "", "", "", "1-1", a.Driver, ""};
    const bool station = MatchesFilter(port, filter);
    EXPECT_EQ(Taken(rules, UsbTty("usb-serial", a.Driver, a.Vid, a.Pid)), station)
        << a.Name << " " << a.Vid << ":" << a.Pid
        << (station ? ": the station takes it, the rule not" : ": the rule takes it, the station (" + filter + ") not");
    taken += station;
  }
  EXPECT_GT(taken, 0) << "the station takes none of the adapters";
}

}  // namespace
