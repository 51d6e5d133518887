#include "common/uSafeText.h"

#include <cstdio>

#include "common/uUtf8.h"

namespace {

// C1 controls (a terminal may take U+009B as the start of a sequence) and
// the characters that reorder what follows them.
bool IsHiddenControl(char32_t code) {
  return (code >= 0x80 && code <= 0x9F) || (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

}  // namespace

std::string SafeText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    char escaped[16];
    if (c >= 0x80) {
      const std::size_t length = Utf8SequenceAt(text, at);
      if (length == 0) {
        std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
        out += escaped;
        ++at;
        continue;
      }
      const char32_t code = Utf8CodePoint(text, at, length);
      if (IsHiddenControl(code)) {
        std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(code));
        out += escaped;
      } else {
        out.append(text, at, length);
      }
      at += length;
      continue;
    }
    if (c < 0x20 || c == 0x7F) {
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
    ++at;
  }
  return out;
}
