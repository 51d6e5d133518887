/*
 * Turns worker events and the start and end of a run into the lines a person reads.
 * EventReportText picks a line by event code, taking names from the event's value and entry
 * details from the catalogue, while ErrorText and CauseIsForPeople look the final code up in the
 * error table. No state is kept between calls.
 */
#include "frontend/uEventTexts.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "firmware/uNames.h"
#include "frontend/uErrorCodes.h"
#include "platform/uClock.h"
#include "worker/uExceptions1V0.h"

const char* const cRepeatText = "Repeat update because communication error!";

namespace {

// Fills GetClassText's print argument for events that carry a class but no print.
constexpr uint16_t cNoPrint = 0xFFFF;

// Keeps the low 16 bits for the name lookup: 0x00012345 becomes 0x2345, while the number printed
// beside the name stays the whole value.
uint16_t Low16(int32_t value) { return static_cast<uint16_t>(value & 0xFFFF); }

// "Update %s V%d.%.2d, %s, BL%d.%d" and "Check ..." share the entry's six values.
std::string EntryText(const char* verb, const TBl3FileHeader& h) {
  return Format("%s %s V%d.%.2d, %s, BL%d.%d", verb, GetClassText(h.zot_class, h.zot_print).c_str(),
                h.zot_verH, h.zot_verL, GetPrintText(h.zot_print).c_str(), h.zot_bl, h.zot_bl_ver);
}

}  // namespace

// Formats twice: first without a buffer to learn the length, then into one with room for the
// closing NUL. As with printf, the arguments must match the format, so a std::string goes in
// through c_str(). A negative length, which reports an encoding error, gives an empty string.
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // The measuring pass uses up the list it reads, so it gets a copy and args is still unread for
  // the second pass.
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::vector<char> buffer(static_cast<std::size_t>(length > 0 ? length : 0) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  va_end(args);
  return std::string(buffer.data(), static_cast<std::size_t>(length > 0 ? length : 0));
}

std::string ReportLine(const std::string& text, std::time_t when) {
  const std::tm local = LocalTime(when);
  // Appended, not formatted: a NUL from the device must not cut the line.
  return Format("%.2d-%.2d-%.2d -> ", local.tm_hour, local.tm_min, local.tm_sec) + text;
}

std::string StartText(const std::string& portText) {
  return Format("Start at serial port \"%s\"", portText.c_str());
}

std::optional<std::string> EventReportText(const TWorkerEvent& event, const TCatalogue& catalogue,
                                           int32_t selectedFirmware) {
  const int32_t value = event.Value;
  switch (event.Code) {
    case cEV_PROGRESS: return Format("Progress %d%%", value);
    case cEV_CLASS: return Format("Class %d [%s]", value, GetClassText(Low16(value), cNoPrint).c_str());
    // Two numbers packed into the low two bytes: 0x010A prints as 1.10.
    case cEV_VERSION: return Format("Version %d.%d", (value >> 8) & 0xFF, value & 0xFF);
    case cEV_PLATFORM: return Format("Platform %d [%s]", value, GetPlatformText(Low16(value)).c_str());
    case cEV_PRINT: return Format("Print %d [%s]", value, GetPrintText(Low16(value)).c_str());
    case cEV_UPDATE_CLASS:
      return Format("Update class %d [%s]", value, GetClassText(Low16(value), cNoPrint).c_str());
    // An update is described by the entry the caller selected; a check carries the index of its
    // entry in the event's value.
    case cEV_UPDATE: return EntryText("Update", catalogue.GetFirmwareHeader(selectedFirmware));
    case cEV_CHECK: return EntryText("Check", catalogue.GetFirmwareHeader(value));
    case cEV_RADIO_UNKNOWN: return std::string("Unknown version of radio module.");
    case cEV_TEXT: return event.Text;
    default: return std::nullopt;
  }
}

std::string DoneText(const TCatalogue& catalogue, int32_t selectedFirmware) {
  const TBl3FileHeader h = catalogue.GetFirmwareHeader(selectedFirmware);
  return "Update " + EntryName(h) + " succesfully completed.";
}

bool CauseIsForPeople(const TWorkerEvent& final) {
  if (final.Value == 0 || final.DeviceReplaced) return true;
  // A code without a row yields false, so its detail is not shown as the cause.
  const TErrorCode* row = FindErrorCode(final.Value);
  return row && row->WorkersWordsShown;
}

std::string FailureDetail(const std::string& step, const std::string& why) {
  // With one part empty the other stands alone, without a stray colon.
  if (step.empty() || why.empty()) return step + why;
  return step + ": " + why;
}

std::string ErrorText(int32_t errorCode, const std::string& portText) {
  const TErrorCode* row = FindErrorCode(errorCode);
  std::string text = row ? row->ResultText : "Fatal Exception has occurred!";
  // Replaced by search rather than through Format, so a percent sign in portText stays plain text.
  const std::size_t port = text.find("%s");
  return port == std::string::npos ? text : text.replace(port, 2, portText);
}
