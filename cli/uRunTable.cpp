/*
 * Formats runs as table rows and redraws them in place on the error stream. Each Draw works out a
 * layout from the terminal's width and the longest port name, then writes one row per run, either
 * progress or result. Rows are cut to the layout's width so that each takes exactly one terminal
 * line; the next Draw relies on this when it moves the cursor up by the number of rows drawn.
 */
#include "cli/uRunTable.h"

#include <algorithm>
#include <iostream>

#include "cli/uConsole.h"
#include "cli/uTerminalText.h"
#include "common/uSafeText.h"
#include "frontend/uPortChoice.h"

namespace {

constexpr std::size_t cResultWidth = 8;  // "current" and room

// What became of the module, in the words of the summary line; every run
// that did not succeed (a cancelled one too) is FAILED, as in the JSON
// summary's "failed".
std::string ResultWord(const TChildRun& run) {
  switch (run.Outcome) {
    case TRunOutcome::Written: return "done";
    case TRunOutcome::Current: return "current";
    case TRunOutcome::Read: return "read";
    default: return "FAILED";
  }
}

// The text cut to the width, or nothing where so little would be left
// that it tells nothing.
std::string FittedOrNothing(const std::string& text, std::size_t width) {
  // A text of 12 columns is cut to 8 where 8 are free, but dropped where only 5 are; one of 4
  // columns is kept whole in both.
  constexpr std::size_t cShortestCut = 6;
  return TextColumns(text) <= width || width >= cShortestCut ? FitEnd(text, width) : "";
}

// A run's row: its progress while it goes on, its result once it ended.
std::string LiveRow(const TChildRun& run, const TRunTableLayout& layout, bool colour) {
  if (run.Ended) return ResultRow(run, layout, colour);
  return ProgressRowText({.Port = SafeText(run.Port),
                          .Percent = run.Percent,
                          .Pace = run.Pace(),
                          .Phase = run.Phase,
                          .AdapterProduct = run.AdapterProduct,
                          .AdapterSerial = run.AdapterSerial},
                         layout);
}

}  // namespace

// Width is declared first, so it is set before Port and Bar read it. At 80 columns Width is 79, a
// port name gets at most 19 and the bar 10; at 120 they are 119, 59 and 20. Taking at least 20
// columns keeps the subtractions here and in ResultRow from wrapping below zero.
TRunTableLayout::TRunTableLayout(std::size_t longestPort, int columns)
    : Width(static_cast<std::size_t>(std::max(columns, 20)) - 1),
      Port(std::min(std::max<std::size_t>(longestPort, 4),
                    std::max<std::size_t>({6, Width / 4, Width > 60 ? Width - 60 : 0}))),
      Bar(Width >= 100 ? 20 : 10) {}

std::string ProgressRowText(const TProgressRow& row, const TRunTableLayout& layout) {
  // Percent must lie within 0 to 100, or the count of dots below wraps around. 45% of a bar of 10
  // fills 4.
  const std::size_t filled = static_cast<std::size_t>(row.Percent) * layout.Bar / 100;
  const std::string head = Padded(FitMiddle(row.Port, layout.Port), layout.Port + 2) + "[" + std::string(filled, '#') +
                           std::string(layout.Bar - filled, '.') + "] " + std::to_string(row.Percent) + "%";
  const std::string serial = AdapterLabel("", row.AdapterSerial);
  const std::string separator = row.AdapterProduct.empty() && serial.empty() ? "" : "  ";
  std::string pace = row.Pace.empty() ? "" : "  " + row.Pace;
  std::string phase = "  " + row.Phase;
  // What is left of the width beside the given columns.
  const auto roomBeside = [&](std::size_t used) { return layout.Width > used ? layout.Width - used : 0; };
  // The product gets only what all the others leave, the 1 being the space before the serial
  // number: with 51 of 79 columns used, it has 28.
  const std::size_t productRoom = roomBeside(TextColumns(head) + TextColumns(pace) + TextColumns(phase) +
                                             separator.size() + TextColumns(serial) + 1);
  const std::string product = FittedOrNothing(row.AdapterProduct, productRoom);
  const std::string adapter = AdapterLabel(product, row.AdapterSerial);
  const std::size_t fixed = TextColumns(head) + separator.size() + TextColumns(adapter);
  // The phase is fitted beside the full pace, and only then the pace beside what remains of the
  // phase; this order makes the phase give way first.
  phase = FittedOrNothing(phase, roomBeside(fixed + TextColumns(pace)));
  pace = FittedOrNothing(pace, roomBeside(fixed + TextColumns(phase)));
  // Still cut here, since head and serial number alone can exceed a narrow line.
  return FitEnd(head + pace + phase + separator + adapter, layout.Width);
}

std::string ResultRow(const TChildRun& run, const TRunTableLayout& layout, bool colour) {
  const std::string head = Padded(FitMiddle(SafeText(run.Port), layout.Port), layout.Port + 2);
  const std::string word = ResultWord(run);
  const std::string rest =
      FitEnd(Padded(word, cResultWidth) + Padded(std::to_string(run.Error), 7) + SafeText(run.Text),
             layout.Width - TextColumns(head));
  // Colour goes in after the fitting, so that its control sequences are neither measured nor cut.
  // If the cut changed the word itself, the row stays plain.
  if (rest.compare(0, word.size(), word) != 0) return head + rest;
  return head + (run.Succeeded() ? Green(word, colour) : Red(word, colour)) + rest.substr(word.size());
}

std::string ResultHeading(const TRunTableLayout& layout) {
  // ERROR with its two spaces spans the 7 columns that ResultRow pads the code to.
  return Padded("PORT", layout.Port + 2) + Padded("RESULT", cResultWidth) + "ERROR  TEXT";
}

void TRunTable::Draw(const std::vector<std::string>& above, const std::vector<const TChildRun*>& runs) {
  const int columns = TerminalColumns();
  // Going from 120 columns to 80 may have wrapped old rows, so counting them up would miss the
  // table's top; the screen is cleared instead.
  if (FDrawnAt > 0 && columns < FDrawnAt) std::cerr << "\033[H\033[2J";
  else if (FRowsDrawn > 0) std::cerr << "\033[" << FRowsDrawn << "A";
  // These overwrite the old rows from the top, and the table moves down below them.
  for (const auto& line : above) std::cerr << "\r\033[K" << line << "\n";
  // The longest name is only ever raised, so the columns do not jump back when a long-named run
  // leaves.
  for (const TChildRun* run : runs) FLongestPort = std::max(FLongestPort, TextColumns(SafeText(run->Port)));
  const TRunTableLayout layout(FLongestPort, columns);
  for (const TChildRun* run : runs) std::cerr << "\r\033[K" << LiveRow(*run, layout, FColour) << "\n";
  std::cerr << "\033[J" << std::flush;  // the rows of a longer table before
  // Counts the rows alone, not the lines above, so the next Draw leaves those standing.
  FRowsDrawn = runs.size();
  FDrawnAt = columns;
}
