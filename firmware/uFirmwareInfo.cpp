/*
 * Parses a firmware description strictly line by line and stores it as the catalogue's file entry.
 * Each line is matched against the one key expected at its place, so a line out of order counts as
 * having no value. ReadFileEntry works on a copy of the current entry and writes it back on
 * success and on failure alike.
 */
#include "firmware/uFirmwareInfo.h"

#include <cstdint>
#include <limits>
#include <sstream>

#include "common/uConvert.h"
#include "platform/uSmallFile.h"

namespace {

constexpr uint16_t cNoBootloader = 0xFFFF;

// One line up to LF, without the LF and a CR before it; empty at the end.
std::string ReadLine(std::istream& file) {
  std::string line;
  // The end of the file sets only eof and fail, so a missing line comes back empty; only a real
  // read error raises here.
  if (!std::getline(file, line) && file.bad()) throw EInOutError("Input/output error");
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// The value after the first "=", when the text before it is exactly the key.
std::string ValueOf(const std::string& line, const std::string& key) {
  const auto equals = line.find('=');
  // The key must match in full and in case: "class=26153" gives "26153" for "class", "Class=26153"
  // gives nothing.
  if (equals == std::string::npos || line.compare(0, equals, key) != 0)
    return {};
  return line.substr(equals + 1);
}


uint16_t ReadNumber(std::istream& file, const std::string& key) {
  return static_cast<uint16_t>(StrToInt(ValueOf(ReadLine(file), key)));
}

}  // namespace


bool ReadFirmwareInfo(std::istream& file, TBl3FileHeader& header) {
  const std::string bootloader = ValueOf(ReadLine(file), "bootloader");
  // An unknown or missing kind is no error here, unlike a missing number below.
  header.zot_bl = bootloader == "2" ? 2 : bootloader == "3" ? 3 : cNoBootloader;
  header.zot_bl_ver = ReadNumber(file, "bootloader version");
  header.zot_class = ReadNumber(file, "class");
  header.zot_verH = ReadNumber(file, "versionH");
  header.zot_verL = ReadNumber(file, "versionL");
  header.zot_platform = ReadNumber(file, "platform");
  header.zot_print = ReadNumber(file, "print");
  header.zot_date = ValueOf(ReadLine(file), "date");
  return true;
}

void ReadFileEntry(const std::string& path) {
  std::istringstream file;
  try {
    file.str(ReadSmallFile(path));
  } catch (const std::runtime_error& e) {
    throw EInOutError(std::string("Cannot open file: ") + e.what());
  }
  TBl3FileHeader header = GetFileEntryHeader();
  try {
    ReadFirmwareInfo(file, header);
  } catch (...) {
    // Keeps the fields read before the failure, as the header promises.
    SetFileEntryHeader(header);
    throw;
  }
  SetFileEntryHeader(header);
}
