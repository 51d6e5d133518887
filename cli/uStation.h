#pragma once
// Station mode: waits for adapters to be plugged in, updates each new one
// that the filter names, and runs an adapter again only after it was
// unplugged; until Ctrl-C.
#include "cli/uCliOptions.h"

// The exit status once stopped: 0 when every run succeeded, else 2.
int RunStation(const TCliOptions& options);
