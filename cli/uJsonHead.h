#pragma once
// What --json prints follows a contract, version 1 (docs/json.md, checked
// against docs/zot-update-cli.schema.json): every object has a "type"; the
// first object of a stream and every listing name the contract and this
// program.
#include "frontend/uJson.h"

constexpr int cJsonSchema = 1;

// type, schema, program and version, open for the type's own fields.
TJsonObject JsonHead(const char* type);
