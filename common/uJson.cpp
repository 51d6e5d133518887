#include "common/uJson.h"

#include <cstdio>

#include "common/uUtf8.h"

namespace {

void AppendEscaped(std::string& out, char32_t code) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(code));
  out += escaped;
}

// Characters that no one sees but that act when the text is printed: C1
// controls (a terminal may take U+009B as the start of a sequence), the
// marks, embeddings, overrides and isolates that reorder what is shown, and
// the line and paragraph separators (which end a line in some readers).
bool ActsUnseen(char32_t code) {
  return (code >= 0x80 && code <= 0x9F) || code == 0x200E || code == 0x200F || code == 0x2028 || code == 0x2029 ||
         (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
}

}  // namespace

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (c >= 0x80) {
      // UTF-8 stays as it is; any other byte becomes U+FFFD, which no
      // reader can take for a character that was there.
      if (const std::size_t length = Utf8SequenceAt(text, at)) {
        // Those written as escapes read back as the same text.
        if (const char32_t code = Utf8CodePoint(text, at, length); ActsUnseen(code)) AppendEscaped(out, code);
        else out.append(text, at, length);
        at += length;
      } else {
        out += "\xEF\xBF\xBD";
        ++at;
      }
      continue;
    }
    if (c == '"') out += "\\\"";
    else if (c == '\\') out += "\\\\";
    else if (c < 0x20 || c == 0x7F) AppendEscaped(out, c);
    else out += static_cast<char>(c);
    ++at;
  }
  return out + "\"";
}

std::string JsonArray(const std::vector<std::string>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + values[i];
  return out + "]";
}
