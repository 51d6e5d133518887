#include "common/uJson.h"

#include <cstdio>

#include "common/uUtf8.h"

namespace {

void AppendEscaped(std::string& out, unsigned char c) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
  out += escaped;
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
        out.append(text, at, length);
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
