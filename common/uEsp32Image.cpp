/*
 * Checks an ESP32 application image held in memory and takes the version and project texts from
 * it, and packs a dotted version into one word. The check walks the segments from the header on,
 * gathering a checksum, then compares that and, where the header asks for it, the SHA-256 that
 * follows. The position carries over from step to step, so their order matters.
 */
#include "common/uEsp32Image.h"

#include <cstring>

#include "common/uSha256.h"

namespace {

constexpr uint8_t cImageMagic = 0xE9;
constexpr std::size_t cHeaderSize = 24;  // image header and extended header
constexpr std::size_t cHashAppendedOffset = 23;
constexpr uint32_t cAppDescMagic = 0xABCD5432;
constexpr std::size_t cAppDescVersionOffset = 16;
constexpr std::size_t cAppDescProjectOffset = 48;
constexpr std::size_t cAppDescSize = 256;

uint32_t U32At(const std::vector<uint8_t>& bytes, std::size_t at) {
  // The top byte is made unsigned before the shift, which could otherwise reach the sign bit of an
  // int.
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Stops at a zero byte or the field's end; the caller ensures that the field lies inside bytes.
std::string TextAt(const std::vector<uint8_t>& bytes, std::size_t at, std::size_t field) {
  std::string text;
  for (std::size_t i = at; i < at + field && bytes[i] != 0; ++i) text += static_cast<char>(bytes[i]);
  return text;
}

}  // namespace

std::optional<TAppInfo> CheckEsp32Image(const std::vector<uint8_t>& image) {
  if (image.size() < cHeaderSize || image[0] != cImageMagic) return std::nullopt;
  const int segments = image[1];
  std::size_t at = cHeaderSize;
  uint8_t checksum = 0xEF;
  std::optional<TAppInfo> info;
  for (int s = 0; s < segments; ++s) {
    if (at + 8 > image.size()) return std::nullopt;
    const uint32_t length = U32At(image, at + 4);
    at += 8;
    // Compares with what is left rather than adding length to at, a sum that could wrap where
    // size_t has 32 bits.
    if (length > image.size() - at) return std::nullopt;
    if (s == 0 && length >= cAppDescSize && U32At(image, at) == cAppDescMagic)
      info = TAppInfo{TextAt(image, at + cAppDescVersionOffset, 32), TextAt(image, at + cAppDescProjectOffset, 32)};
    for (std::size_t i = at; i < at + length; ++i) checksum ^= image[i];
    at += length;
  }
  while (at % 16 != 15) ++at;
  // The checksum is the last byte of a 16-byte block: segments ending at 100 put it at 111.
  if (at >= image.size() || image[at] != checksum) return std::nullopt;
  ++at;
  if (image[cHashAppendedOffset] == 1) {
    // The digest covers everything from the header through the checksum byte.
    const TSha256 digest = Sha256(image.data(), at);
    if (at + digest.size() > image.size()) return std::nullopt;
    if (std::memcmp(digest.data(), image.data() + at, digest.size()) != 0) return std::nullopt;
  }
  // Still empty when the image passed but its first segment holds no application description.
  return info;
}

// Major in the high byte, minor in the low: "1.12" gives 0x010C. A second dot is refused as a
// non-digit.
std::optional<uint16_t> VersionWord(const std::string& text) {
  const auto dot = text.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == text.size()) return std::nullopt;
  unsigned major = 0, minor = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == dot) continue;
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    unsigned& part = i < dot ? major : minor;
    part = part * 10 + static_cast<unsigned>(text[i] - '0');
    if (part > 255) return std::nullopt;
  }
  return static_cast<uint16_t>(major << 8 | minor);
}
