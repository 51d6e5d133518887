#pragma once
// Text to numbers, as the description file and the DFU tool's progress
// lines write them.
#include <cstdint>
#include <stdexcept>
#include <string>

// A value that is not an integer; the message names the offending text.
class EConvertError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Leading blanks, an optional sign, decimal digits or hexadecimal after "$"
// or "0x"; the result must fit a signed 32-bit integer, else EConvertError.
int32_t StrToInt(const std::string& text);
