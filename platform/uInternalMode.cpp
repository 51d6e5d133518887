#include "platform/uInternalMode.h"

#include <cstdlib>

bool IsInternalMode() {
  const auto marker = ReadInternalMarker();
  if (!marker) return false;
  const std::string& text = *marker;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  if (i == text.size() || text.size() > 11) return false;
  for (std::size_t j = i; j < text.size(); ++j)
    if (text[j] < '0' || text[j] > '9') return false;
  return std::strtol(text.c_str(), nullptr, 10) == cInternalModeCode;
}
