#pragma once
// What --json prints follows a contract, version 1 (docs/json.md, checked
// against docs/zot-update-cli.schema.json): every object has a "type"; the
// first object of a stream and every listing name the contract and this
// program.
#include <cstddef>
#include <string>
#include <vector>

#include "common/uJson.h"
#include "frontend/uRunOutcome.h"
#include "frontend/uRunTags.h"

constexpr int cJsonSchema = 1;

// type, schema, program and version, open for the type's own fields.
TJsonObject JsonHead(const char* type);

// What every result line of a run holds.
struct TResultHead {
  std::string Port;
  long long Ms;
  TRunTags Tags;
  TRunOutcome Outcome;
  int Error;
  int Exit;
  std::string Text;
  std::string Detail;  // where a failed run stopped and why; empty: null
};
// A run's result line, open for what more is known of the run.
TJsonObject JsonResult(const TResultHead& head);

// The last object of a bench or a station: its runs counted by outcome,
// the ports of those that did not succeed, the exit status; open for more
// fields.
TJsonObject JsonSummary(const char* mode, const TOutcomeCounts& outcomes, const std::vector<std::string>& failedPorts,
                        int exit);
