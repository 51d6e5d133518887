#pragma once
// Kind 5: the worker writes the DFU tool and the package into a private
// folder, the logger hands its line to the module, the port is let go and
// the tool runs on it; its progress and text lines are relayed.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "firmware/uFirmware.h"
#include "platform/uLineFilter.h"
#include "platform/uToolFile.h"
#include "worker/uTextRateLimit.h"
#include "worker/uWriteRun.h"

// The progress test of the DFU tool's output lines: exactly two items,
// separated by "/" or blanks, both 32-bit integers.
bool ParseProgressLine(const std::string& line, int32_t& done, int32_t& total);

// The whole procedure for the chosen entry.
void UpdateViaDfuTool(TWriteRun& run, const TFirmware& firmware);

class TDfuToolProcedure {
public:
  explicit TDfuToolProcedure(TWriteRun& run);

  void Write(const TFirmware& firmware);

private:
  // The resource written to a new file, held for starting.
  std::unique_ptr<TToolFile> ExtractResource(const std::string& name, const std::filesystem::path& fileName);
  bool RunConsoleTool(const TToolFile& tool, const std::vector<std::string>& args);
  void OnToolLine(const std::string& line);
  void OnToolWork(const std::string& output);
  void OnToolComplete();

  TWriteRun& FRun;
  TLineFilter* fOutFilter = nullptr;  // set while the tool runs
  TTextRateLimit FToolTexts;          // the tool's text lines that reach the window
  // What the tool reported of the transfer: the module's state follows it.
  int32_t FDone = 0, FTotal = 0;
};
