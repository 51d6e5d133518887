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

constexpr int cJsonSchema = 1;

// type, schema, program and version, open for the type's own fields.
TJsonObject JsonHead(const char* type);

// The last object of a bench or a station: its runs counted by outcome,
// the ports of those that did not succeed, the exit status; open for more
// fields.
TJsonObject JsonSummary(const char* mode, const TOutcomeCounts& outcomes, const std::vector<std::string>& failedPorts,
                        int exit);
