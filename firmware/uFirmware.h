#pragma once
// The firmware catalogue: entry 0 is the file entry (a description read from
// a file, no bytes), entries 1..FirmwareCount() are built into the program.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The firmware description record.
struct TBl3FileHeader {
  uint16_t zot_class = 0;
  uint16_t zot_verH = 0;
  uint16_t zot_verL = 0;
  uint16_t zot_platform = 0;
  uint16_t zot_print = 0;
  std::string zot_date;
  uint16_t zot_bl = 0;      // bootloader kind: 4 module bootloader, 5 DFU tool
  uint16_t zot_bl_ver = 0;

  bool operator==(const TBl3FileHeader&) const = default;
};

// One entry with its bytes. StoredData is constant data owned by the
// catalogue; callers never free it.
struct TFirmware {
  TBl3FileHeader Header;
  uint32_t ImageSize = 0;   // length of the image once inflated
  uint32_t StoredSize = 0;  // length of the stored bytes
  const uint8_t* StoredData = nullptr;
};

// The catalogue seam: the built-in entries of the program, or those a test gives.
class TCatalogue {
public:
  explicit TCatalogue(std::vector<TFirmware> builtIn);

  int FirmwareCount() const;
  // False for a number outside 0..FirmwareCount(); the header then has
  // class, platform and print 0xFFFF and the sizes are 0.
  bool GetFirmware(int32_t Index, TFirmware& firmware) const;
  TBl3FileHeader GetFirmwareHeader(int32_t Index) const;

private:
  std::vector<TFirmware> FBuiltIn;
};

// The catalogue that this build ships.
std::shared_ptr<const TCatalogue> BuiltInCatalogue();

// -1 none, 0 the file entry, 1..FirmwareCount() a built-in entry.
extern std::atomic<int32_t> SelectedFirmware;

// The file entry's header, read and written whole under a guard.
TBl3FileHeader GetFileEntryHeader();
void SetFileEntryHeader(const TBl3FileHeader& header);
