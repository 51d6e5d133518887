/*
 * Holds the program-wide switches as atomics and the two text slots as strings behind one mutex.
 * The getters return copies made under the lock, so a later write cannot change a text already
 * fetched.
 */
#include "worker/uGlobals.h"

#include <mutex>

#include "firmware/uFirmware.h"

std::atomic<bool> CancelRequested{false};
std::atomic<bool> ReadInfoOnly{false};
std::atomic<bool> SkipCurrent{false};
std::atomic<bool> CheckClass{true};

namespace {

std::mutex TextGuard;
std::string ToolTextSlot;
std::string ToolInfoTextSlot;

}  // namespace

std::string ToolText() {
  std::lock_guard lock(TextGuard);
  return ToolTextSlot;
}

void SetToolText(const std::string& text) {
  std::lock_guard lock(TextGuard);
  ToolTextSlot = text;
}

std::string ToolInfoText() {
  std::lock_guard lock(TextGuard);
  return ToolInfoTextSlot;
}

void SetToolInfoText(const std::string& text) {
  std::lock_guard lock(TextGuard);
  ToolInfoTextSlot = text;
}

void ResetGlobals() {
  CancelRequested = false;
  ReadInfoOnly = false;
  SkipCurrent = false;
  CheckClass = true;
  SetToolText("");
  SetToolInfoText("");
  // Not 0, which ChooseEntry takes as the wish to try the file entry alone.
  SelectedFirmware = -1;
  SetFileEntryHeader(TBl3FileHeader{});
}
