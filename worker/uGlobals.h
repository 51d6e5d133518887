#pragma once
// Program-wide state that the worker reads or writes. The front ends set
// these before they create a worker; the worker only reads them, except the
// two text slots, which it writes just before it posts cEV_TEXT.
#include <atomic>
#include <string>

extern std::atomic<bool> CancelRequested;
extern std::atomic<bool> ReadInfoOnly;
// A module that already runs the chosen entry is not written again.
extern std::atomic<bool> SkipCurrent;
extern std::atomic<bool> CheckClass;

// The two text slots, each read and written whole under one guard.
std::string ToolText();
void SetToolText(const std::string& text);
std::string ToolInfoText();
void SetToolInfoText(const std::string& text);

// Back to the values at program start (SelectedFirmware and the file entry
// included).
void ResetGlobals();
