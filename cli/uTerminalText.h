#pragma once
// Text for a terminal of a given width, and a command line a person can
// paste into a shell.
#include <cstddef>
#include <string>
#include <vector>

// The columns that text (UTF-8 made safe) takes on a terminal: two for a
// wide character such as 串, none for a joining mark such as an accent.
std::size_t TextColumns(const std::string& text);

// At most width columns: cut at the end, or for a name in the middle (the
// end of a port name tells ports apart), "…" marking the cut.
std::string FitEnd(const std::string& text, std::size_t width);
std::string FitMiddle(const std::string& text, std::size_t width);

// Filled with spaces to width columns.
std::string Padded(const std::string& text, std::size_t width);

// Green or red where colour is wanted, the text as it is otherwise.
std::string Green(const std::string& text, bool colour);
std::string Red(const std::string& text, bool colour);

// A command line whose words a POSIX shell reads back as they are.
std::string ShellCommand(const std::vector<std::string>& words);
