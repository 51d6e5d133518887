#pragma once
// The firmware description file: eight key=value lines, in a fixed order.
#include <istream>
#include <stdexcept>
#include <string>

#include "common/uConvert.h"  // a value that is no integer raises EConvertError
#include "firmware/uFirmware.h"

// The file could not be opened or read.
class EInOutError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Fills header line by line and returns true; every failure raises, leaving
// the fields of the lines before the failing one changed.
bool ReadFirmwareInfo(std::istream& file, TBl3FileHeader& header);

// Reads the file at path into the catalogue's file entry (under its guard).
// On failure the entry keeps what the lines before the failure set, and the
// error is raised.
void ReadFileEntry(const std::string& path);
