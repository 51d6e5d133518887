// The row of a run that goes on, in the live table of bench and station
// mode: what tells the loggers apart stays when the terminal is narrow.
#include <gtest/gtest.h>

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

// A product name of wide characters: the row still fits and keeps the
// adapter's serial number.
TEST(RunTable, AWideProductNameNeverMakesTheRowWrap) {
  TProgressRow row = cWriting;
  row.AdapterProduct = "USB\xE4\xB8\xB2\xE5\x8F\xA3\xE8\xBD\xAC\xE6\x8D\xA2USB\xE4\xB8\xB2\xE5\x8F\xA3";
  for (const int columns : {140, 125, 100, 60}) {
    const std::string text = ProgressRowText(row, TRunTableLayout(7, columns));
    EXPECT_TRUE(EndsWith(text, "(A10KZ00)")) << columns << " columns: " << text;
    EXPECT_LT(TextColumns(text), static_cast<std::size_t>(columns)) << text;
  }
}

}  // namespace
