#pragma once
#include <string>

// Text from outside (a device's USB strings, a tool's output, a logger's
// texts) made safe for a terminal or a report file: what could move the
// cursor, change the terminal's state or turn the line around is shown as
// an escape, everything else as it is. Control bytes and bytes that are no
// part of UTF-8 become \xHH; C1 controls, the bidirectional overrides,
// isolates and marks, the line and paragraph separators, the zero-width
// space, the word joiner and invisible operators and U+FEFF become \uHHHH,
// the tag characters \UHHHHHHHH.
std::string SafeText(const std::string& text);
