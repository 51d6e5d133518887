#pragma once
// What zot-update-cli --json printed, checked against its documented
// contract (the JSON Schema in docs/ and the stream's rules) by Python's
// jsonschema, an implementation of JSON Schema that is not ours.
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// Every problem found, one a line; empty when there is none.
std::string JsonContractProblems(const std::string& printed);

// Each line printed, read as JSON (a line that is none: a discarded value).
std::vector<nlohmann::json> JsonLines(const std::string& printed);

// Of those, the objects of one type.
std::vector<nlohmann::json> OfType(const std::vector<nlohmann::json>& objects, const std::string& type);
