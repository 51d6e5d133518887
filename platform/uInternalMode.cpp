/*
 * Decides internal mode by reading the marker, checking that it is a plain decimal integer and
 * comparing it with the code; a marker that cannot be read gives false.
 */
#include "platform/uInternalMode.h"

#include <cstdlib>
#include <exception>

bool IsInternalMode() {
  std::string ignored;
  return IsInternalMode(ignored);
}

bool IsInternalMode(std::string& problem) {
  std::optional<std::string> marker;
  try {
    marker = ReadInternalMarker();
  } catch (const std::exception& e) {
    problem = e.what();
    return false;
  }
  if (!marker) return false;
  const std::string& text = *marker;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // Eleven characters hold a sign and ten digits; "+8916" and "08916" pass, " 8916" and "8916x" do
  // not.
  if (i == text.size() || text.size() > 11) return false;
  for (std::size_t j = i; j < text.size(); ++j)
    if (text[j] < '0' || text[j] > '9') return false;
  return std::strtol(text.c_str(), nullptr, 10) == cInternalModeCode;
}
