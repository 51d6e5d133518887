#pragma once
// The terminal this program talks to a person through is no logger's port:
// logger frames there would go to the person's screen and leave it raw.
#include <sys/types.h>

#include <string>

// /dev/tty, this process's controlling terminal, or the terminal its
// input or output is.
bool IsOwnTerminal(dev_t device);
// Why such a device is refused.
std::string OwnTerminalText(const std::string& path);
