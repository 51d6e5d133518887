#pragma once
// Program-wide state shared by the window and the worker. The window sets
// these before it creates a worker; the worker only reads them, except the
// two text slots, which it writes just before it posts cEV_TEXT.
#include <atomic>
#include <string>

extern std::atomic<bool> CancelRequested;
extern std::atomic<bool> ReadInfoOnly;
extern std::atomic<bool> CheckClass;
extern std::atomic<bool> ClearsMeasurements;
extern std::atomic<int> FileMode;  // 0, 1 or 2
extern std::atomic<bool> InfoOnlySupported;

// The two text slots, each read and written whole under one guard.
std::string ToolText();
void SetToolText(const std::string& text);
std::string ToolInfoText();
void SetToolInfoText(const std::string& text);

// Back to the values at program start (SelectedFirmware and the file entry
// included); InfoOnlySupported keeps what the worker's module set.
void ResetGlobals();
