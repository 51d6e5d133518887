#pragma once
// What a person is shown for each worker event: the texts of the report, the
// status line and the final message, shared by the window and the CLI.
#include <ctime>
#include <optional>
#include <string>

#include "firmware/uFirmware.h"
#include "worker/uWorkerEvents.h"

// printf-style formatting into a string.
std::string Format(const char* format, ...);

// "hh-nn-ss -> text" at the given local time.
std::string ReportLine(const std::string& text, std::time_t when);

// "Start at serial port \"COM5\"".
std::string StartText(const std::string& portText);
extern const char* const cRepeatText;

// The report line of an information event (cEV_PROGRESS, cEV_CLASS ...
// cEV_TEXT); null for the final events and for codes outside the set.
// cEV_TEXT shows the text that came with it.
std::optional<std::string> EventReportText(const TWorkerEvent& event, const TCatalogue& catalogue,
                                           int32_t selectedFirmware);

// The text that ends a successful run, naming the chosen entry.
std::string DoneText(const TCatalogue& catalogue, int32_t selectedFirmware);

// Whether the detail of a failed run (TWorkerEvent::Text of cEV_ERROR) is
// shown to everyone as the cause: where the code alone says nothing a
// person can act on (0), where its row says so, or where another device
// took the port's place. Other details are the worker's own, told with the
// step.
bool CauseIsForPeople(const TWorkerEvent& final);

// Where a failed run stopped and why, for whoever looks closer (--verbose,
// the JSON result, the record): "block 17 of 473: status 12; 10 expected".
std::string FailureDetail(const std::string& step, const std::string& why);

// The text of a failed run; portText is what the port box held.
std::string ErrorText(int32_t errorCode, const std::string& portText);
