#include "worker/uDfuToolProcedure.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "common/uConvert.h"
#include "platform/uTempFolder.h"
#include "worker/uExceptions1V0.h"

namespace {

constexpr char cToolResource[] = "update_prog";
constexpr char cToolFile[] = "zot_ble_dfu.exe";
constexpr char cPackageFile[] = "zot_data.zip";
constexpr uint32_t cPortReleasePauseMs = 1000;

bool IsBlankOrControl(char c) { return c >= 1 && c <= 32; }

void WriteBytes(const std::filesystem::path& path, const uint8_t* data, std::size_t size) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  if (size > 0) file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  file.close();
  if (!file) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

bool ParseProgressLine(const std::string& line, int32_t& done, int32_t& total) {
  std::vector<std::string> items;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n && IsBlankOrControl(line[i])) ++i;
  while (i < n) {
    std::string item;
    if (line[i] == '"') {
      ++i;
      while (i < n) {
        if (line[i] != '"') {
          item += line[i++];
        } else if (i + 1 < n && line[i + 1] == '"') {
          item += '"';
          i += 2;
        } else {
          ++i;
          break;
        }
      }
    } else {
      while (i < n && line[i] != '/' && !IsBlankOrControl(line[i])) item += line[i++];
    }
    items.push_back(item);
    while (i < n && IsBlankOrControl(line[i])) ++i;
    if (i < n && line[i] == '/') {
      ++i;
      while (i < n && IsBlankOrControl(line[i])) ++i;
      if (i == n) items.emplace_back();
    }
  }
  if (items.size() != 2) return false;
  try {
    done = StrToInt(items[0]);
    total = StrToInt(items[1]);
  } catch (const EConvertError&) {
    return false;
  }
  return true;
}

void UpdateViaDfuTool(TWriteRun& run, const TFirmware& firmware) { TDfuToolProcedure(run).Write(firmware); }

TDfuToolProcedure::TDfuToolProcedure(TWriteRun& run) : FRun(run) {}

void TDfuToolProcedure::Write(const TFirmware& firmware) {
  // Until the line is handed over, the module is as it was.
  FRun.Step(TRunStepKind::PreparingDfuTool);
  // An entry that holds fewer bytes than its package would be read past its end.
  if (firmware.StoredSize < firmware.ImageSize)
    throw std::runtime_error("the entry holds fewer bytes than its package");

  // A private folder, not fixed names in the shared temporary folder, where
  // another user could plant a file before it is run. Everything that can
  // keep the tool from starting is found out before the logger hands the
  // line over.
  const TPrivateTempDir folder;
  const std::filesystem::path package = folder.Path() / cPackageFile;
  const auto tool = ExtractResource(cToolResource, folder.Path() / cToolFile);
  WriteBytes(package, firmware.StoredData, firmware.ImageSize);

  FRun.Step(TRunStepKind::HandOver);
  FRun.HandOverLineToModule();
  FRun.Step(TRunStepKind::DfuTool);
  FRun.ClosePort();
  FRun.Pause(cPortReleasePauseMs);
  // The tool opens the port itself: it must reach the logger's device.
  const std::string port = FRun.PortForProgram();
  // Arguments one by one: a port name with blanks or quotes stays one argument.
  RunConsoleTool(*tool, {"--zot", "-cd", "0", "-p", port, "-pkg", package.string()});
  // The tool's exit says nothing here; its progress says how far the
  // transfer came (one that never began left the module as it was).
  if (FTotal > 0 && FDone >= FTotal) FRun.ModuleIs(TModuleState::Written);
}

std::unique_ptr<TToolFile> TDfuToolProcedure::ExtractResource(const std::string& name,
                                                          const std::filesystem::path& fileName) {
  const TResource* resource = FRun.Resources() ? FRun.Resources()->Find(name) : nullptr;
  if (!resource) throw std::runtime_error("resource " + name + " is missing");
  return std::make_unique<TToolFile>(fileName, resource->Data, resource->Size);
}

// The runner never shows the tool's window.
bool TDfuToolProcedure::RunConsoleTool(const TToolFile& tool, const std::vector<std::string>& args) {
  TLineFilter filter([this](const std::string& line) { OnToolLine(line); });
  FToolTexts = TTextRateLimit();
  fOutFilter = &filter;
  struct TForget {
    TLineFilter*& Filter;
    ~TForget() { Filter = nullptr; }
  } forget{fOutFilter};
  const TConsoleRunResult result = FRun.ToolRunner().Execute(
      tool, args, [this](const std::string& output) { OnToolWork(output); }, [this] { OnToolComplete(); });
  if (!result.Ok) {
    char code[16];
    std::snprintf(code, sizeof code, "%X", result.ErrorCode);
    throw std::runtime_error("Error " + std::string(code) + ": " + result.ErrorMessage);
  }
  return true;
}

void TDfuToolProcedure::OnToolLine(const std::string& line) {
  int32_t done = 0, total = 0;
  if (ParseProgressLine(line, done, total)) {
    if (done > 0 && FDone == 0) FRun.ModuleIs(TModuleState::BeingWritten);
    FDone = done;
    FTotal = total;
    FRun.ReportProgress(done, total);
    return;
  }
  uint64_t leftOut = 0;
  if (!FToolTexts.Admit(FRun.Clock().TickCount(), leftOut)) return;
  if (leftOut > 0) FRun.PostToolText(LeftOutText(leftOut));
  FRun.PostToolText(line);
}

void TDfuToolProcedure::OnToolWork(const std::string& output) {
  if (fOutFilter && !output.empty()) fOutFilter->Feed(output);
}

void TDfuToolProcedure::OnToolComplete() {
  if (fOutFilter) fOutFilter->Flush();
  if (const uint64_t leftOut = FToolTexts.TakeLeftOut()) FRun.PostToolText(LeftOutText(leftOut));
  FRun.PostToolText("complete");
}
