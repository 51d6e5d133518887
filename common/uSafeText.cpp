#include "common/uSafeText.h"

#include <cstdio>

#include "common/uUtf8.h"

namespace {

// C1 controls (a terminal may take U+009B as the start of a sequence), the
// characters that reorder what follows them (the overrides, isolates and
// marks), those that break a line where no line ends, and those that show
// nothing and join nothing (the zero-width space, the word joiner and
// invisible operators, the byte order mark, the tag characters), which can
// make two texts look the same. The joiners U+200C and U+200D stay: Persian,
// the Indic scripts and emoji need them.
bool IsHiddenControl(char32_t code) {
  return (code >= 0x80 && code <= 0x9F) || code == 0x061C || code == 0x200B || code == 0x200E || code == 0x200F ||
         (code >= 0x2028 && code <= 0x202E) || (code >= 0x2060 && code <= 0x2064) ||
         (code >= 0x2066 && code <= 0x2069) || code == 0xFEFF || (code >= 0xE0000 && code <= 0xE007F);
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
        std::snprintf(escaped, sizeof escaped, code > 0xFFFF ? "\\U%08X" : "\\u%04X", static_cast<unsigned>(code));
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
