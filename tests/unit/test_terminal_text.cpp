// Text fitted to a terminal: the columns it takes as a terminal shows it,
// cut without halving a character, and the tables lined up by them.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/uListPorts.h"
#include "cli/uTerminalText.h"

namespace {

// A terminal gives 串 two columns and a joining accent none: text that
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
