#pragma once
// The runs of bench and station mode as a table on a terminal: one row per
// run, redrawn in place, with what is said besides written above it.
#include <cstddef>
#include <string>
#include <vector>

#include "cli/uChildRun.h"

// The columns of a table of runs in a terminal this wide: the port column
// gives way first (a name is shortened in its middle; it keeps a quarter of
// the width, or all but 60 columns of a wider terminal), then the bar, and
// what is left of a line is cut at its end. The last column stays empty, so
// that no line wraps.
struct TRunTableLayout {
  TRunTableLayout(std::size_t longestPort, int columns);
  std::size_t Width, Port, Bar;
};

// What the row of a run that goes on shows.
struct TProgressRow {
  std::string Port;
  int Percent = 0;
  std::string Pace;   // "1:10 left, 5.2 kB/s", the restart's countdown, or nothing
  std::string Phase;  // what the run does now
  std::string AdapterProduct, AdapterSerial;
};

// "ttyUSB0  [####......] 40%  1:10 left  Update ...  FT232R USB UART (A1)".
// The adapter's serial number tells loggers apart: of what follows the
// bar, the product name gives way first, then the phase, then the pace.
std::string ProgressRowText(const TProgressRow& row, const TRunTableLayout& layout);

// "ttyUSB0  done    0      Update ...": the result word (done, current,
// read or FAILED) always, in colour where welcome.
std::string ResultRow(const TChildRun& run, const TRunTableLayout& layout, bool colour);
// The heading of ResultRow's columns.
std::string ResultHeading(const TRunTableLayout& layout);

class TRunTable {
public:
  explicit TRunTable(bool colour) : FColour(colour) {}

  // The lines above stay where they are written; the rows below them are
  // those of the runs now, replacing the last ones drawn, however many
  // there were. A terminal made narrower may have rewrapped the old lines:
  // then the screen is drawn anew.
  void Draw(const std::vector<std::string>& above, const std::vector<const TChildRun*>& runs);

private:
  const bool FColour;
  std::size_t FLongestPort = 4;
  std::size_t FRowsDrawn = 0;
  int FDrawnAt = 0;  // the terminal's width when the table was drawn last
};
