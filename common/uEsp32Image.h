#pragma once
// What a module bootloader checks before it boots an ESP32 application image.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct TAppInfo {
  std::string Version;  // the application descriptor's version text, e.g. "1.10"
  std::string Project;
};

// The descriptor of a well-formed image: magic byte, segments within the
// image, checksum byte, and the appended SHA-256 when the header says so.
std::optional<TAppInfo> CheckEsp32Image(const std::vector<uint8_t>& image);

// "1.10" -> 0x010A; null for text that is not major.minor within a byte each.
std::optional<uint16_t> VersionWord(const std::string& text);
