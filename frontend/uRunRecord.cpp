#include "frontend/uRunRecord.h"

#include <cstdio>
#include <ctime>
#include <stdexcept>

#include "common/uJson.h"
#include "common/uSafeText.h"
#include "firmware/uNames.h"
#include "frontend/uFirmwareJson.h"
#include "frontend/uPortChoice.h"
#include "frontend/uVersion.h"
#include "platform/uAppendFile.h"
#include "platform/uClock.h"

namespace fs = std::filesystem;

namespace {

constexpr int cMaxReportsASecond = 100;
constexpr char cUnfinished[] = ".unfinished";
constexpr char cUnfinishedText[] =
    "The run did not finish: its program ended during the update (killed, crashed, or the power failed).";

// A tag's value as the report's head shows it: quoted where it could be
// taken for more than one value (it holds ", " or a quote) or its ends
// would not be seen (blanks, nothing at all).
std::string TagValueShown(const std::string& value) {
  const bool plain = !value.empty() && value.find(", ") == std::string::npos &&
                     value.find('"') == std::string::npos && value.front() != ' ' && value.back() != ' ';
  if (plain) return value;
  std::string quoted = "\"";
  for (char c : value) quoted += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
  return quoted + "\"";
}

// The last whole line of a file whose last line a crash may have cut short.
std::string LastWholeLine(const std::string& text) {
  const auto end = text.rfind('\n');
  if (end == std::string::npos) return {};
  const std::string whole = text.substr(0, end);
  const auto begin = whole.rfind('\n');
  return whole.substr(begin == std::string::npos ? 0 : begin + 1) + "\n";
}

// "2026-12-15T11:43:56Z", or with compact the form for a file name.
std::string UtcText(std::chrono::system_clock::time_point when, bool compact) {
  const std::tm utc = UtcTime(std::chrono::system_clock::to_time_t(when));
  char text[32];
  std::strftime(text, sizeof text, compact ? "%Y%m%dT%H%M%SZ" : "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// A port's name as part of a file name: "/dev/ttyUSB0" -> "dev_ttyUSB0";
// of a long name its end, which tells ports apart.
std::string FileNamePart(const std::string& port) {
  constexpr std::size_t cLongest = 64;
  std::string part;
  for (char c : port) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.';
    if (plain) part += c;
    else if (!part.empty() && part.back() != '_') part += '_';
  }
  if (part.size() > cLongest) part.erase(0, part.size() - cLongest);
  return part.empty() ? "port" : part;
}

std::string Number(const std::optional<int32_t>& value) { return value ? std::to_string(*value) : "null"; }

// The logger has no platform or print of its own.
std::string LoggerJson(const std::optional<int32_t>& classCode, const std::optional<int32_t>& version) {
  if (!classCode && !version) return "null";
  return TJsonObject().Raw("class", Number(classCode)).Raw("version", Number(version)).Json();
}

std::string FirmwareJson(const TCatalogue& catalogue, int32_t selectedFirmware) {
  TFirmware f;
  if (selectedFirmware < 0 || !catalogue.GetFirmware(selectedFirmware, f)) return "null";
  return FirmwareJson(f).Json();
}

}  // namespace

fs::path DefaultRunRecord() { return UserStateFolder() / "zot-update" / "runs.jsonl"; }

std::string SavedReportName(const std::string& port, std::chrono::system_clock::time_point when) {
  return "zot-update-report-" + UtcText(when, true) + "-" + FileNamePart(port) + ".txt";
}

TRunRecorder::TRunRecorder(fs::path file, std::string program, TRunTags tags)
    : FFile(std::move(file)), FProgram(std::move(program)), FTags(std::move(tags)) {}

// runs/<start>-<port>[-N]~<record's name>.unfinished: of this record alone,
// as records side by side share runs/. A port's part in a file name never
// holds "~".
std::string TRunRecorder::UnfinishedTail() const { return "~" + FFile.filename().string() + cUnfinished; }

bool TRunRecorder::IsOurs(const std::string& name) const {
  const auto tail = name.find('~');
  return tail != std::string::npos && name.compare(tail, std::string::npos, UnfinishedTail()) == 0;
}

void TRunRecorder::OfferLeftRuns(const std::function<bool(const std::string& stem, const std::string& line)>& take) {
  if (FFile.empty()) return;
  try {
    CloseLeftLiveFiles(FFile.parent_path() / "runs", UnfinishedTail(),
                       [&](const std::string& name, const std::string& text) {
                         return IsOurs(name) && take(name.substr(0, name.find('~')), LastWholeLine(text));
                       });
  } catch (const std::exception&) {
  }
}

// Never lost, at worst later: a line that cannot go in now stays for the
// next run.
void TRunRecorder::CloseLeftRuns() {
  OfferLeftRuns([&](const std::string&, const std::string& line) {
    if (!line.empty()) AppendWhole(FFile, line);
    return true;
  });
}

void TRunRecorder::DropLeftRunOf(const std::string& port, std::chrono::system_clock::time_point since) {
  // "20261218T124553Z-dev_ttyUSB0", or with "-2" ... after it.
  const std::string begun = UtcText(since, true), part = "-" + FileNamePart(port);
  OfferLeftRuns([&](const std::string& stem, const std::string&) {
    if (stem.size() < begun.size() + part.size() || stem.compare(0, begun.size(), begun) < 0 ||
        stem.compare(begun.size(), part.size(), part) != 0)
      return false;
    const std::string rest = stem.substr(begun.size() + part.size());
    return rest.empty() || (rest.size() > 1 && rest[0] == '-' && rest.find_first_not_of("0123456789", 1) == std::string::npos);
  });
}

void TRunRecorder::Start(const std::string& port) {
  FUnfinished.reset();
  FUnfinishedProblemTold = false;
  FPort = port;
  FReportFile.clear();
  FAdapter.reset();
  const auto present = ListSerialPorts();
  if (const TPortInfo* adapter = FindAdapter(port, present)) FAdapter = *adapter;
  FStart = std::chrono::system_clock::now();
  FStartSteady = std::chrono::steady_clock::now();
  FPhase = 0;
  FWriteBegun = false;
  for (auto& identity : FIdentity) identity = {};
  FReport.Clear();
}

void TRunRecorder::Event(const TWorkerEvent& event) {
  switch (event.Code) {
    // The update identity's platform and print come before the module's class.
    case cEV_CLASS: FIdentity[FPhase] = {event.Value, {}, {}, {}}; break;
    case cEV_VERSION: FIdentity[FPhase].Version = event.Value; break;
    case cEV_PLATFORM: FIdentity[FPhase].Platform = event.Value; break;
    case cEV_PRINT: FIdentity[FPhase].Print = event.Value; break;
    case cEV_RADIO_UNKNOWN: FIdentity[FPhase] = {}; break;
    // After a write, a start-over reads the module as it is since: the
    // module before the write stays the first attempt's.
    case cEV_UPDATE_CLASS: FPhase = FWriteBegun ? 2 : 1; break;
    case cEV_UPDATE:
      FPhase = 2;
      FWriteBegun = true;
      break;
    case cEV_REPEAT: FPhase = 0; break;  // the run starts again from the logger
    default: break;
  }
}

// The report file is read on terminals: a tool's or device's bytes are shown, not obeyed.
void TRunRecorder::Report(const std::string& line) { FReport.Add(SafeText(line)); }

std::string TRunRecorder::SecondsText() const {
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - FStartSteady).count();
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

std::string TRunRecorder::ReportHead(const TCatalogue& catalogue, int32_t selectedFirmware) const {
  std::string head = FProgram + " " + cProgramVersion + ", commit " + cBuildCommit + ", built " + cBuildDate + "\n";
  std::string start = UtcText(FStart, false);
  start[start.find('T')] = ' ';
  head += "Run of " + start.substr(0, start.size() - 1) + " UTC on " + SafeText(FPort) + "\n";
  if (!FTags.empty()) {
    std::string tags;
    for (const auto& [key, value] : FTags) tags += (tags.empty() ? "" : ", ") + key + "=" + TagValueShown(value);
    head += SafeText("Tags: " + tags) + "\n";
  }
  // An adapter's strings are its own: shown, never obeyed.
  if (FAdapter) {
    const TPortInfo& a = *FAdapter;
    head += SafeText("Adapter: " + a.Vid + ":" + a.Pid + " " + a.Manufacturer + " " + a.Product + ", serial " +
                     (a.Serial.empty() ? "none" : a.Serial) + ", USB path " + a.UsbPath) +
            "\n";
  }
  TFirmware f;
  if (selectedFirmware >= 0 && catalogue.GetFirmware(selectedFirmware, f))
    head += "Firmware: " + EntryName(f.Header) + ", SHA-256 " + FirmwareSha256(f) + "\n";
  else
    head += "Firmware: none chosen\n";
  return head;
}

void TRunRecorder::AddIdentity(TJsonObject& json, const TCatalogue& catalogue, int32_t selectedFirmware) const {
  const auto module = [](const TIdentity& m) {
    if (!m.Class && !m.Version) return std::string("null");
    return TJsonObject()
        .Raw("class", Number(m.Class))
        .Raw("version", Number(m.Version))
        .Raw("platform", Number(m.Platform))
        .Raw("print", Number(m.Print))
        .Json();
  };
  json.Raw("adapter", FAdapter ? PortJson(*FAdapter) : "null")
      .Raw("logger", LoggerJson(FIdentity[0].Class, FIdentity[0].Version))
      .Raw("module_before", module(FIdentity[1]))
      .Raw("module_after", module(FIdentity[2]))
      .Raw("firmware", FirmwareJson(catalogue, selectedFirmware));
}

std::string TRunRecorder::RecordLine(const std::string& outcome, const std::string& result,
                                     const std::string& error, const std::string& text, const std::string& cause,
                                     const std::string& module, const std::string& report,
                                     const TCatalogue& catalogue, int32_t selectedFirmware) const {
  TJsonObject json;
  json.Text("start", UtcText(FStart, false)).Raw("seconds", SecondsText()).Text("program", FProgram);
  json.Text("version", cProgramVersion).Text("port", FPort);
  AddIdentity(json, catalogue, selectedFirmware);
  json.Raw("tags", TagsJson(FTags)).Text("outcome", outcome);
  json.Text("result", result).Raw("error", error).Text("text", text);
  json.Raw("cause", cause).Raw("module_state", module).Raw("report", report);
  return json.Json() + "\n";
}

std::string TRunRecorder::Unfinished(TModuleState module, const TCatalogue& catalogue, int32_t selectedFirmware) {
  std::error_code ignored;
  if (FFile.empty() || (fs::exists(FFile, ignored) && !fs::is_regular_file(FFile, ignored))) return {};
  const std::string line = RecordLine("interrupted", "error", "null", cUnfinishedText, "null",
                                      JsonString(ModuleStateName(module)), "null", catalogue, selectedFirmware);
  std::string problem;
  try {
    if (FUnfinished) {
      FUnfinished->Append(line);
    } else {
      const std::string stem = "runs/" + UtcText(FStart, true) + "-" + FileNamePart(FPort);
      for (int n = 1; n <= cMaxReportsASecond && !FUnfinished; ++n)
        FUnfinished = MakeLiveFile(
            FFile.parent_path() / (stem + (n == 1 ? "" : "-" + std::to_string(n)) + UnfinishedTail()), line);
      if (!FUnfinished) problem = "no name for it was free in " + (FFile.parent_path() / "runs").string();
    }
  } catch (const std::exception& e) {
    problem = e.what();
  }
  // A mark that no longer says what is known says nothing: a kill then
  // records nothing, as the report is told.
  if (!problem.empty() && FUnfinished) {
    FUnfinished->Remove();
    FUnfinished.reset();
  }
  if (problem.empty() || FUnfinishedProblemTold) return {};
  FUnfinishedProblemTold = true;
  return problem;
}

std::string TRunRecorder::Finish(TRunOutcome outcome, int32_t error, const std::string& text,
                                 const std::string& cause, std::optional<TModuleState> module,
                                 const TCatalogue& catalogue, int32_t selectedFirmware) {
  const std::string failed = WriteRecord(outcome, error, text, cause, module, catalogue, selectedFirmware);
  // The run has ended and said so, recorded or not: its mark goes.
  if (FUnfinished) FUnfinished->Remove();
  FUnfinished.reset();
  return failed;
}

std::string TRunRecorder::WriteRecord(TRunOutcome outcome, int32_t error, const std::string& text,
                                      const std::string& cause, std::optional<TModuleState> module,
                                      const TCatalogue& catalogue, int32_t selectedFirmware) {
  if (FFile.empty()) return {};
  std::string report = ReportHead(catalogue, selectedFirmware) + "\n";
  for (const auto& line : FReport.Lines()) report += line + "\n";
  try {
    // The report goes beside the record: a record that is no file (a
    // device, a FIFO) gets neither, and no folder is made beside it.
    std::error_code ignored;
    if (fs::exists(FFile, ignored) && !fs::is_regular_file(FFile, ignored))
      return "cannot write " + FFile.string() + ": not a regular file";
    // Named in full, as the JSON result names it: a record read elsewhere
    // (copied, or of --record FILE) still leads to its report.
    const fs::path reportFile = fs::absolute(FFile.parent_path() / WriteReport(report));
    try {
      AppendWhole(FFile, RecordLine(OutcomeName(outcome), ResultName(outcome), std::to_string(error), text,
                                    cause.empty() ? "null" : JsonString(cause),
                                    module ? JsonString(ModuleStateName(*module)) : "null",
                                    JsonString(reportFile.string()), catalogue, selectedFirmware));
      FReportFile = reportFile;
    } catch (...) {
      fs::remove(reportFile, ignored);  // no report without its record
      throw;
    }
  } catch (const std::exception& e) {
    return e.what();
  }
  return {};
}

// runs/<start>-<port>.log, or with -2, -3 ... where runs on the same port
// began within the same second.
std::string TRunRecorder::WriteReport(const std::string& report) const {
  const std::string stem = "runs/" + UtcText(FStart, true) + "-" + FileNamePart(FPort);
  for (int n = 1; n <= cMaxReportsASecond; ++n) {
    const std::string name = stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".log";
    if (WriteNewFile(FFile.parent_path() / name, report)) return name;
  }
  throw std::runtime_error("cannot write a report in " + (FFile.parent_path() / "runs").string() + ": " +
                           std::to_string(cMaxReportsASecond) + " runs on " + FPort + " began within one second");
}
