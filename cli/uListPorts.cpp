/*
 * Prints the list of ports in three forms. The table is built in passes: cells are cleaned first,
 * then measured, then padded, so that the widths are those of the text really printed.
 */
#include "cli/uListPorts.h"

#include <algorithm>
#include <array>

#include "cli/uJsonHead.h"
#include "cli/uTerminalText.h"
#include "common/uSafeText.h"
#include "frontend/uPortChoice.h"

namespace {

using TRow = std::array<std::string, 5>;

TRow RowOf(const TPortInfo& port) {
  // Without a vendor ID the cell stays empty instead of showing a lone colon.
  return {port.Name, port.Vid.empty() ? "" : port.Vid + ":" + port.Pid, port.Product, port.Serial, port.UsbPath};
}

}  // namespace

void PrintPortTable(std::ostream& out, const std::vector<TPortInfo>& ports, const std::string& where) {
  if (ports.empty()) {
    out << "no USB serial ports found (looked in " << SafeText(where) << ")\n";
    return;
  }
  std::vector<TRow> rows{{"PORT", "VID:PID", "PRODUCT", "SERIAL", "USB PATH"}};
  for (const auto& port : ports) {
    TRow row = RowOf(port);
    for (auto& cell : row) cell = SafeText(cell);  // sysfs text is the device's own
    rows.push_back(row);
  }
  // The heading is row 0 and is measured too: a column holding 0403:6001 is 9 wide, plus 2 of gap.
  std::array<std::size_t, 5> widths{};
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], TextColumns(row[i]));
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) line += Padded(row[i], widths[i] + 2);
    // Drops the padding after the last filled cell; for a line of blanks npos + 1 is 0, which
    // erases it whole.
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << "\n";
  }
}

void PrintPortNames(std::ostream& out, const std::vector<TPortInfo>& ports) {
  for (const auto& port : ports) out << SafeText(port.Name) << "\n";
}

void PrintPortJson(std::ostream& out, const std::vector<TPortInfo>& ports) {
  std::vector<std::string> list;
  for (const auto& port : ports) list.push_back(PortJson(port));
  out << JsonHead("ports").Raw("ports", JsonArray(list)).Json() << "\n";
}
