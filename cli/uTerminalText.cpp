#include "cli/uTerminalText.h"

#include <cstdio>

#include "cli/uCharacterWidths.h"
#include "common/uSafeText.h"
#include "common/uUtf8.h"

namespace {

const char* const cEllipsis = "\xE2\x80\xA6";

// Each character of the text: where it begins and the columns it takes. A
// byte that is no UTF-8 takes one, as the replacement sign shown for it.
struct TCharacter {
  std::size_t Byte;
  std::size_t Columns;
};

std::vector<TCharacter> Characters(const std::string& text) {
  std::vector<TCharacter> characters;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = static_cast<unsigned char>(text[at]) < 0x80 ? 1 : Utf8SequenceAt(text, at);
    characters.push_back({at, length > 1 ? CharacterColumns(Utf8CodePoint(text, at, length)) : 1});
    at += length == 0 ? 1 : length;
  }
  return characters;
}

// The byte after the longest beginning of the text that takes at most n
// columns (the marks that join its last character with it).
std::size_t EndOfColumns(const std::string& text, std::size_t n) {
  std::size_t columns = 0;
  for (const TCharacter& c : Characters(text)) {
    if (columns + c.Columns > n) return c.Byte;
    columns += c.Columns;
  }
  return text.size();
}

// The byte where the longest end of the text that takes at most n columns
// begins, on a character of its own rather than a joining mark.
std::size_t StartOfLastColumns(const std::string& text, std::size_t n) {
  const auto characters = Characters(text);
  std::size_t start = characters.size(), columns = 0;
  while (start > 0 && columns + characters[start - 1].Columns <= n) columns += characters[--start].Columns;
  while (start < characters.size() && characters[start].Columns == 0) ++start;
  return start < characters.size() ? characters[start].Byte : text.size();
}

bool PlainShellCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
         std::string("_./:@%+=,-").find(c) != std::string::npos;
}

std::string ShellWord(const std::string& word) {
  bool plain = !word.empty();
  for (char c : word) plain = plain && PlainShellCharacter(c);
  // What could steer the terminal (control bytes, C1 controls, bytes that
  // are no UTF-8, the bidirectional overrides) is spelled out.
  const bool control = SafeText(word) != word;
  if (plain) return word;
  if (!control) {
    std::string quoted = "'";
    for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  }
  // Control characters: bash's and zsh's $'...' spells them out.
  std::string quoted = "$'";
  for (char c : word) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\'' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      quoted += escaped;
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

std::size_t TextColumns(const std::string& text) {
  std::size_t columns = 0;
  for (const TCharacter& c : Characters(text)) columns += c.Columns;
  return columns;
}

std::string FitEnd(const std::string& text, std::size_t width) {
  if (TextColumns(text) <= width) return text;
  if (width == 0) return {};
  return text.substr(0, EndOfColumns(text, width - 1)) + cEllipsis;
}

std::string FitMiddle(const std::string& text, std::size_t width) {
  const std::size_t columns = TextColumns(text);
  if (columns <= width) return text;
  if (width < 3) return FitEnd(text, width);
  const std::size_t head = (width - 1) / 3, tail = width - 1 - head;
  return text.substr(0, EndOfColumns(text, head)) + cEllipsis + text.substr(StartOfLastColumns(text, tail));
}

std::string Padded(const std::string& text, std::size_t width) {
  const std::size_t columns = TextColumns(text);
  return text + std::string(width > columns ? width - columns : 0, ' ');
}

std::string Green(const std::string& text, bool colour) { return colour ? "\033[32m" + text + "\033[0m" : text; }
std::string Red(const std::string& text, bool colour) { return colour ? "\033[1;31m" + text + "\033[0m" : text; }

std::string ShellCommand(const std::vector<std::string>& words) {
  std::string line;
  for (const auto& word : words) line += (line.empty() ? "" : " ") + ShellWord(word);
  return line;
}
