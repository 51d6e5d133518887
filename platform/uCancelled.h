#pragma once
// Whether the run was cancelled: a wait of seconds (a network server's
// answer, a connection, a name look-up) asks it often and ends early when
// it says so. Null: never.
#include <functional>

using TCancelled = std::function<bool()>;

// How often such a wait asks.
constexpr int cCancelLookMs = 100;
