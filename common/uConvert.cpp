/*
 * Reads a whole text as one signed 32-bit integer, going once from left to right through blanks,
 * sign, base prefix and digits. Whatever is left over, even a trailing blank, makes it throw.
 */
#include "common/uConvert.h"

#include <limits>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

int32_t StrToInt(const std::string& text) {
  const EConvertError invalid("'" + text + "' is not a valid integer value");
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && text[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // No digits at all: an empty text, a lone sign, "$" or "0x".
  if (i == text.size()) throw invalid;
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    const int digit = HexDigit(text[i]);
    if (digit < 0 || digit >= base) throw invalid;
    value = value * base + digit;
    // Allows one above the maximum, so that -2147483648 passes; without a minus the check after
    // the loop refuses it. Testing at each digit also keeps value from overflowing.
    if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) throw invalid;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) throw invalid;
  return static_cast<int32_t>(value);
}
