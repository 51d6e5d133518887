#pragma once
#include <string>

// Text for a terminal: control bytes (which could move the cursor or change
// the terminal's state) shown as \xHH; everything else as it is.
std::string TerminalText(const std::string& text);
