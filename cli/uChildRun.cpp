#include "cli/uChildRun.h"

#include <iostream>
#include <regex>

#include "frontend/uJson.h"
#include "frontend/uPortChoice.h"
#include "frontend/uSafeText.h"

namespace {

constexpr int cBarWidth = 20;

// Whole lines taken off the front of what came.
std::vector<std::string> TakeLines(std::string& pending, const std::string& came) {
  pending += came;
  std::vector<std::string> lines;
  for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
    lines.push_back(pending.substr(0, end));
    pending.erase(0, end + 1);
  }
  return lines;
}

// A string field of the child's JSON, undone as far as a person needs it.
std::string TextField(const std::string& line, const std::string& name) {
  std::smatch match;
  if (!std::regex_search(line, match, std::regex("\"" + name + "\": \"((?:[^\"\\\\]|\\\\.)*)\""))) return {};
  std::string text;
  const std::string raw = match[1];
  for (std::size_t i = 0; i < raw.size(); ++i) text += raw[i] == '\\' && i + 1 < raw.size() ? raw[++i] : raw[i];
  return text;
}

int NumberField(const std::string& line, const std::string& name, int otherwise) {
  std::smatch match;
  if (!std::regex_search(line, match, std::regex("\"" + name + "\": (-?\\d+)"))) return otherwise;
  return std::stoi(match[1]);
}

std::string Minutes(long seconds) {
  char text[48];
  std::snprintf(text, sizeof text, "%ld:%02ld", seconds / 60, seconds % 60);
  return text;
}

std::string Padded(const std::string& text, std::size_t width) {
  return text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

}  // namespace

TChildRun::TChildRun(const TCliOptions& options, const std::string& port, const std::vector<TPortInfo>& known)
    : Port(port) {
  if (const TPortInfo* adapter = FindAdapter(port, known)) {
    const std::string label = PortLabel(*adapter);
    if (label.size() > adapter->Name.size()) Adapter = SafeText(label.substr(adapter->Name.size() + 2));
  }
  try {
    FChild = std::make_unique<TChildProcess>(OwnProgram(), ChildArgs(options, port));
  } catch (const std::exception& e) {
    Ended = true;
    Text = e.what();
  }
}

void TChildRun::OnOutputLine(const std::string& line) {
  if (line.find("\"event\": \"cEV_PROGRESS\"") != std::string::npos) FPercent = NumberField(line, "value", FPercent);
  if (line.find("\"result\": ") == std::string::npos) return;
  FResultSeen = true;
  Result = TextField(line, "result");
  Error = NumberField(line, "error", 1);
  Exit = NumberField(line, "exit", 1);
  Text = TextField(line, "text");
}

void TChildRun::Poll(bool json, bool named) {
  if (Ended) return;
  for (const auto& line : TakeLines(FOutput, FChild->ReadOutput())) {
    OnOutputLine(line);
    if (json && line.rfind("{", 0) == 0) std::cout << "{\"port\": " << JsonString(Port) << ", " << line.substr(1) << std::endl;
  }
  for (const auto& line : TakeLines(FErrors, FChild->ReadErrors())) {
    // The phase is the run's last report line, but for its progress, which the bar shows.
    const auto arrow = line.find(" -> ");
    if (arrow != std::string::npos && line.compare(arrow + 4, 9, "Progress ") != 0)
      FPhase = SafeText(line.substr(arrow + 4));
    if (json) std::cerr << Port << ": " << line << std::endl;
    else if (named) std::cout << Port << ": " << SafeText(line) << std::endl;
    else if (arrow == std::string::npos) Notes.push_back(Port + ": " + SafeText(line));
  }
  if (FChild->Running()) return;
  Ended = true;
  // A run that ended without its result line (killed, crashed) is judged by how it ended.
  if (!FResultSeen) {
    Exit = FChild->ExitStatus();
    Text = Exit < 0 ? "ended without a result: killed by a signal"
                    : "ended without a result, exit status " + std::to_string(Exit);
  }
}

void TChildRun::Interrupt() {
  if (!Ended) FChild->Interrupt();
}

std::string TChildRun::StatusLine(std::size_t portWidth) const {
  if (Ended) return ResultLine(portWidth);
  const int filled = FPercent * cBarWidth / 100;
  std::string line = Padded(Port, portWidth + 2) + "[" + std::string(filled, '#') +
                     std::string(cBarWidth - filled, '.') + "] " + std::to_string(FPercent) + "%";
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - FStart).count();
  if (FPercent > 0) line += "  " + Minutes(static_cast<long>(elapsed * (100 - FPercent) / FPercent)) + " left";
  line += "  " + FPhase;
  if (!Adapter.empty()) line += "  (" + Adapter + ")";
  return line;
}

std::string TChildRun::ResultLine(std::size_t portWidth) const {
  return Padded(Port, portWidth + 2) + Padded(Result == "done" ? "done" : "error", 8) +
         Padded(std::to_string(Error), 7) + SafeText(Text);
}

std::string TChildRun::ResultJson() const {
  return "{\"port\": " + JsonString(Port) + ", \"result\": " + JsonString(Result) + ", \"error\": " +
         std::to_string(Error) + ", \"exit\": " + std::to_string(Exit) + ", \"text\": " + JsonString(Text) + "}";
}
