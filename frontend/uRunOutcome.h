#pragma once
// How a run ended: its firmware written and verified, or not (a run that
// wrote nothing, as asked, ended so too; its error code tells it).
enum class TRunOutcome { Done, Error };

// "done" or "error", as the JSON result and the record of runs say it.
constexpr const char* OutcomeName(TRunOutcome outcome) { return outcome == TRunOutcome::Done ? "done" : "error"; }
