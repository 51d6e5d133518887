#pragma once
// Starting a thread that no one joins: the worker of a run ends by itself.
// On Windows the thread comes straight from the system: the toolchain's
// POSIX-thread layer (winpthreads) has let a detached thread start without
// its argument now and then, under Wine at least.
#include <functional>

// Runs body on a new thread of its own. Raises std::runtime_error when no
// thread can be had; body then never runs.
void StartDetachedThread(std::function<void()> body);
