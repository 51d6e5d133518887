/*
 * Serves the one file entry, shared by the whole program, and the built-in entries through a
 * single numbering. The file entry lives outside TCatalogue behind a mutex, so each catalogue
 * object shows the header that was set last, while its built-in entries stay as constructed.
 */
#include "firmware/uFirmware.h"

#include <mutex>

#include "firmware/uFirmware_V1_10_PF18_PR31_BL4_0.h"

std::atomic<int32_t> SelectedFirmware{-1};

namespace {

std::mutex FileEntryGuard;
TBl3FileHeader FileEntryHeader;

constexpr uint16_t cNoCode = 0xFFFF;

}  // namespace

TBl3FileHeader GetFileEntryHeader() {
  // The header holds a std::string, so an unguarded copy during a write could read a half-changed
  // date.
  std::lock_guard lock(FileEntryGuard);
  return FileEntryHeader;
}

void SetFileEntryHeader(const TBl3FileHeader& header) {
  std::lock_guard lock(FileEntryGuard);
  FileEntryHeader = header;
}

TCatalogue::TCatalogue(std::vector<TFirmware> builtIn) : FBuiltIn(std::move(builtIn)) {}

int TCatalogue::FirmwareCount() const { return static_cast<int>(FBuiltIn.size()); }

bool TCatalogue::GetFirmware(int32_t Index, TFirmware& firmware) const {
  // Cleared first, so that nothing of an earlier call's entry survives a failure.
  firmware = TFirmware{};
  firmware.Header.zot_class = cNoCode;
  firmware.Header.zot_platform = cNoCode;
  firmware.Header.zot_print = cNoCode;
  if (Index == 0) {
    firmware.Header = GetFileEntryHeader();
    return true;
  }
  if (Index < 1 || Index > FirmwareCount()) return false;
  // Entry 1 is at position 0 of the vector.
  firmware = FBuiltIn[static_cast<std::size_t>(Index - 1)];
  return true;
}

TBl3FileHeader TCatalogue::GetFirmwareHeader(int32_t Index) const {
  TFirmware firmware;
  // The result can be ignored: a bad index leaves the 0xFFFF codes in the header.
  GetFirmware(Index, firmware);
  return firmware.Header;
}

std::shared_ptr<const TCatalogue> BuiltInCatalogue() {
  static const auto catalogue =
      std::make_shared<const TCatalogue>(std::vector<TFirmware>{Firmware_V1_10_PF18_PR31_BL4_0()});
  return catalogue;
}
