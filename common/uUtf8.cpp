/*
 * Checks and decodes UTF-8 one sequence at a time. A caller passes the nonzero length from
 * Utf8SequenceAt on to Utf8CodePoint, which checks nothing itself.
 */
#include "common/uUtf8.h"

std::size_t Utf8SequenceAt(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // A smaller second byte would make an overlong form: E0 80 80 would spell U+0000 in three
    // bytes.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // Must come before the reads below, which go up to length - 1 bytes past at.
  if (at + length > text.size()) return 0;
  if (byte(at + 1) < low || byte(at + 1) > high) return 0;
  for (std::size_t i = at + 2; i < at + length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

char32_t Utf8CodePoint(const std::string& text, std::size_t at, std::size_t length) {
  static constexpr unsigned char cLeadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
  char32_t code = static_cast<unsigned char>(text[at]) & cLeadBits[length];
  // C3 A9: 0x03 shifted left by 6 is 0xC0, and 0x29 joins it to give U+00E9.
  for (std::size_t i = at + 1; i < at + length; ++i) code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  return code;
}
