// Choosing a port by its adapter's identity, and the texts that show it.
#include <gtest/gtest.h>

#include "frontend/uPortChoice.h"

namespace {

// The two entries agree in vendor id, product id and product text, and differ only in port name,
// serial number and USB path. A choice between them therefore has to rest on one of those three.
const std::vector<TPortInfo> cTwoOfAKind = {
    {"ttyUSB0", "0403", "6001", "FTDI", "FT232R USB UART", "A1", "1-1.2", "ftdi_sio", ""},
    {"ttyUSB1", "0403", "6001", "FTDI", "FT232R USB UART", "B2", "1-1.3", "ftdi_sio", ""},
};

// Each row holds either the name to expect or, with Name left empty, a part of the refusal's text.
// A refusal is an EPortChoice; any other exception passes the catch below and fails the test.
TEST(ChoosePort, ByIdentityOrName) {
  const struct {
    std::string Choice;
    std::vector<TPortInfo> Ports;
    std::string Name;     // empty: refused
    std::string Message;  // a part of the refusal
  } cases[] = {
      {"serial:A1", cTwoOfAKind, "ttyUSB0", ""},
      {"serial:B2", cTwoOfAKind, "ttyUSB1", ""},
      {"usb:1-1.3", cTwoOfAKind, "ttyUSB1", ""},
      {"auto", {cTwoOfAKind[1]}, "ttyUSB1", ""},
      {"ttyUSB7", cTwoOfAKind, "ttyUSB7", ""},  // a plain name is taken as it is
      {"/dev/ttyACM0", {}, "/dev/ttyACM0", ""},
      {"auto", cTwoOfAKind, "", "more than one port matches; choose one with serial:SN or usb:PATH"},
      {"auto", {}, "", "no USB serial port is present"},
      {"serial:C3", cTwoOfAKind, "", "no port matches"},
      {"usb:1-1", cTwoOfAKind, "", "no port matches"},  // a hub's path is no adapter's
      {"serial:", cTwoOfAKind, "", "names no serial number"},
  };
  for (const auto& c : cases) {
    if (!c.Name.empty()) {
      EXPECT_EQ(ChoosePort(c.Choice, c.Ports), c.Name) << c.Choice;
      continue;
    }
    try {
      ChoosePort(c.Choice, c.Ports);
      // Reached only when ChoosePort returned where it had to throw. ADD_FAILURE notes that and
      // lets the remaining rows run.
      ADD_FAILURE() << c.Choice << " was not refused";
    } catch (const EPortChoice& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.Message), std::string::npos) << c.Choice << ": " << message;
      // A refusal lists what there is to choose from.
      for (const auto& port : c.Ports) EXPECT_NE(message.find(PortSummary(port)), std::string::npos) << message;
    }
  }
}

// A refusal's list of candidates shows what the devices call themselves,
// but nothing of it can steer the terminal.
TEST(ChoosePort, CandidatesAreShownNotObeyed) {
  std::vector<TPortInfo> ports = cTwoOfAKind;
  // The literal is split because a hex escape takes in every hex digit that follows: "\x9B31m"
  // would swallow the 3 and the 1, and "\xAEcba" the letters c, b and a. The bytes C2 9B are
  // U+009B in UTF-8, and E2 80 AE are U+202E, which reverses the text direction.
  ports[1].Product = "UART\x1B[2J\xC2\x9B" "31m\xE2\x80\xAE" "cba";
  try {
    ChoosePort("auto", ports);
    ADD_FAILURE() << "not refused";
  } catch (const EPortChoice& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find(R"(UART\x1B[2J\u009B31m\u202Ecba)"), std::string::npos) << message;
    for (const char* raw : {"\x1B", "\xC2\x9B", "\xE2\x80\xAE"}) EXPECT_EQ(message.find(raw), std::string::npos);
  }
}

TEST(PortFilter, NamesAdaptersBySerialPathOrIds) {
  const TPortInfo& a1 = cTwoOfAKind[0];
  // A path has to match whole: "1-1" begins the adapter's "1-1.2" and still does not match.
  // "0403:600F" is well formed, as F is a hex digit, so it answers false instead of throwing.
  const struct {
    const char* Filter;
    bool Matches;
  } cases[] = {
      {"", true}, {"serial:A1", true}, {"serial:B2", false}, {"usb:1-1.2", true}, {"usb:1-1", false},
      {"0403:6001", true}, {"0403:6010", false}, {"0403:600F", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchesFilter(a1, c.Filter), c.Matches) << c.Filter;
  // A malformed filter throws, so that a typing mistake is not taken for an absent adapter.
  // "403:6001" is one digit short, and "0403:60zz" has letters that are no hex digits.
  for (const char* bad : {"ftdi", "403:6001", "0403-6001", "0403:60zz", "serial:", "usb:"})
    EXPECT_THROW(MatchesFilter(a1, bad), EPortChoice) << bad;
}

TEST(PortTexts, ShowWhatIsKnown) {
  // With only the name set, each text has to drop the unknown parts together with their captions
  // and separators, down to "COM5" alone.
  TPortInfo bare;
  bare.Name = "COM5";
  EXPECT_EQ(PortSummary(cTwoOfAKind[0]), "ttyUSB0  0403:6001  FT232R USB UART  serial A1  usb 1-1.2");
  EXPECT_EQ(PortLabel(cTwoOfAKind[0]), "ttyUSB0  FT232R USB UART (A1)");
  EXPECT_EQ(PortDetails(cTwoOfAKind[0]),
            "Port: ttyUSB0\nProduct: FT232R USB UART\nManufacturer: FTDI\nSerial number: A1\nUSB id: 0403:6001\n"
            "USB path: 1-1.2\nDriver: ftdi_sio");
  EXPECT_EQ(PortSummary(bare), "COM5");
  EXPECT_EQ(PortLabel(bare), "COM5");
  EXPECT_EQ(PortDetails(bare), "Port: COM5");
  EXPECT_EQ(AdapterLabel(cTwoOfAKind[0]), "FT232R USB UART (A1)");
  EXPECT_EQ(AdapterLabel(bare), "");
  TPortInfo serialOnly = bare;
  serialOnly.Serial = "A1";
  EXPECT_EQ(AdapterLabel(serialOnly), "(A1)");
}

}  // namespace
