#pragma once
// Station mode: waits for adapters to be plugged in, updates each new one
// that the filter names, and runs an adapter again only after it was
// unplugged; until Ctrl-C.
#include "cli/uCliOptions.h"

// The exit status once stopped: 0 when every run succeeded, else 2; 75 when
// it stopped because its program file was replaced and must be started again.
int RunStation(const TCliOptions& options);
