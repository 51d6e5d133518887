// The row of a run that goes on, in the live table of bench and station
// mode: what tells the loggers apart stays when the terminal is narrow.
#include <gtest/gtest.h>

#include <sstream>

#include "cli/uListPorts.h"
#include "cli/uRunTable.h"
#include "cli/uTerminalText.h"

namespace {

const TProgressRow cWriting{.Port = "ttyUSB0",
                            .Percent = 40,
                            .Pace = "1:10 left, 5.2 kB/s",
                            .Phase = "Update WLAN LM-153 V1.10, NINA W1 UART, BL4.0",
                            .AdapterProduct = "FT232R USB UART",
                            .AdapterSerial = "A10KZ00"};

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The product name gives way first, then the phase, then the pace; the
// serial number stays whole down to a row that holds only the bar besides.
TEST(RunTable, AWritingRowKeepsTheAdaptersSerialNumber) {
  const struct {
    int Columns;
    std::string Ends;
  } cases[] = {
      {140, "] 40%  1:10 left, 5.2 kB/s  Update WLAN LM-153 V1.10, NINA W1 UART, BL4.0  FT232R USB UART (A10KZ00)"},
      {125, "Update WLAN LM-153 V1.10, NINA W1 UART, BL4.0  FT232R U\xE2\x80\xA6 (A10KZ00)"},
      {120, "Update WLAN LM-153 V1.10, NINA W1 UART, BL4.0  (A10KZ00)"},
      {100, "] 40%  1:10 left, 5.2 kB/s  Update WLAN LM-153 V1.10, NINA W1 UART,\xE2\x80\xA6  (A10KZ00)"},
      {60, "ttyUSB0  [####......] 40%  1:10 left, 5.2 kB/s  (A10KZ00)"},
      {45, "ttyUSB0  [####......] 40%  1:10 \xE2\x80\xA6  (A10KZ00)"},
  };
  for (const auto& c : cases) {
    const std::string row = ProgressRowText(cWriting, TRunTableLayout(7, c.Columns));
    EXPECT_TRUE(EndsWith(row, c.Ends)) << c.Columns << " columns: " << row;
    EXPECT_LT(TextColumns(row), static_cast<std::size_t>(c.Columns)) << row;
  }
  // The restart's countdown is longer than the pace it follows.
  TProgressRow restarting = cWriting;
  restarting.Pace = "The module restarts: 23 s";
  const std::string row = ProgressRowText(restarting, TRunTableLayout(7, 60));
  EXPECT_TRUE(EndsWith(row, "  (A10KZ00)")) << row;
  EXPECT_LT(TextColumns(row), 60u) << row;
}

// Without an adapter that tells its name, the phase takes the rest.
TEST(RunTable, ARowWithoutAnAdapterGivesThePhaseTheRest) {
  TProgressRow row = cWriting;
  row.AdapterProduct = row.AdapterSerial = "";
  EXPECT_EQ(ProgressRowText(row, TRunTableLayout(7, 100)),
            "ttyUSB0  [####......] 40%  1:10 left, 5.2 kB/s  Update WLAN LM-153 V1.10, NINA W1 UART, BL4.0");
}

// A terminal gives 串 two columns and a joining accent none: a row that
// counted characters would wrap, or cut an accent from its letter.
TEST(TerminalColumns, WideCharactersTakeTwoAndAccentsNone) {
  const std::string cWideProduct = "USB\xE4\xB8\xB2\xE5\x8F\xA3\xE8\xBD\xAC\xE6\x8D\xA2";  // USB串口转换
  const std::string cAccented = "Cafe\xCC\x81 UART";                                          // e + U+0301
  const struct {
    std::string Text;
    std::size_t Columns;
  } cWidths[] = {
      {cWideProduct, 11},
      {cAccented, 9},
      {"\xF0\x9F\x9A\x80", 2},          // U+1F680, an emoji shown wide
      {"\xE0\xB8\x81\xE0\xB8\xB4", 1},  // Thai ko kai with a vowel mark above it
      {"\xEF\xBC\xA1", 2},              // U+FF21, a fullwidth A
      {"\xE3\x81\x8B\xE3\x82\x99", 2},  // ka and the voicing mark that joins it: ga
  };
  for (const auto& c : cWidths) EXPECT_EQ(TextColumns(c.Text), c.Columns) << c.Text;
  EXPECT_EQ(FitEnd(cWideProduct, 8), "USB\xE4\xB8\xB2\xE5\x8F\xA3\xE2\x80\xA6") << "7 columns and the ellipsis";
  EXPECT_EQ(FitEnd(cWideProduct, 7), "USB\xE4\xB8\xB2\xE2\x80\xA6") << "a wide character is never halved";
  EXPECT_EQ(FitEnd(cAccented, 5), "Cafe\xCC\x81\xE2\x80\xA6") << "the accent stays with its letter";
  EXPECT_EQ(FitMiddle("ttyUSB" + cWideProduct, 9), "tt\xE2\x80\xA6\xE5\x8F\xA3\xE8\xBD\xAC\xE6\x8D\xA2");
  EXPECT_EQ(FitMiddle("ttyUSB-Cafe\xCC\x81", 5), "t\xE2\x80\xA6" "afe\xCC\x81") << "the accent stays with its letter";
  EXPECT_EQ(FitMiddle("ttyUSB\xE4\xB8\xB2\xCC\x81x", 3), "\xE2\x80\xA6x") << "no accent without its letter";
  EXPECT_EQ(TextColumns(Padded(cWideProduct, 14)), 14u);

  TProgressRow row = cWriting;
  row.AdapterProduct = cWideProduct + cWideProduct;
  for (const int columns : {140, 125, 100, 60}) {
    const std::string text = ProgressRowText(row, TRunTableLayout(7, columns));
    EXPECT_TRUE(EndsWith(text, "(A10KZ00)")) << columns << " columns: " << text;
    EXPECT_LT(TextColumns(text), static_cast<std::size_t>(columns)) << text;
  }
}

// --list-ports lines its columns up as the terminal shows them.
TEST(TerminalColumns, ThePortListLinesUpWideProductNames) {
  std::vector<TPortInfo> ports(2);
  ports[0].Name = "ttyUSB0";
  ports[0].Product = "USB\xE4\xB8\xB2\xE5\x8F\xA3";  // USB串口
  ports[0].Serial = "SN-A1";
  ports[1].Name = "ttyUSB1";
  ports[1].Product = "FT232R USB UART";
  ports[1].Serial = "SN-B2";
  std::ostringstream out;
  PrintPortTable(out, ports, "");
  const std::string table = out.str();
  // The columns before a serial number on its row.
  const auto columnOf = [&](const std::string& serial) {
    const auto at = table.find(serial);
    const auto row = table.rfind('\n', at) + 1;
    return TextColumns(table.substr(row, at - row));
  };
  EXPECT_EQ(columnOf("SN-A1"), columnOf("SN-B2")) << table;
}

}  // namespace
