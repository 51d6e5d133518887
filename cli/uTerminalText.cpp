#include "cli/uTerminalText.h"

#include <cstdio>

#include "common/uSafeText.h"

namespace {

const char* const cEllipsis = "\xE2\x80\xA6";

bool StartsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// The byte where the character after the first n begins.
std::size_t ByteOfColumn(const std::string& text, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text.size(); ++at)
    if (StartsCharacter(text[at]) && seen++ == n) break;
  return at;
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
  for (char c : text) columns += StartsCharacter(c);
  return columns;
}

std::string FitEnd(const std::string& text, std::size_t width) {
  if (TextColumns(text) <= width) return text;
  if (width == 0) return {};
  return text.substr(0, ByteOfColumn(text, width - 1)) + cEllipsis;
}

std::string FitMiddle(const std::string& text, std::size_t width) {
  const std::size_t columns = TextColumns(text);
  if (columns <= width) return text;
  if (width < 3) return FitEnd(text, width);
  const std::size_t head = (width - 1) / 3, tail = width - 1 - head;
  return text.substr(0, ByteOfColumn(text, head)) + cEllipsis + text.substr(ByteOfColumn(text, columns - tail));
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
