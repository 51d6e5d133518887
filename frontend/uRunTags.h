#pragma once
// What the person who starts a run tells of it (which unit, which operator,
// which order), kept with the run wherever it is written down.
#include <string>
#include <utility>
#include <vector>

#include "common/uJson.h"

// KEY=VALUE pairs, in the order given; each key once.
using TRunTags = std::vector<std::pair<std::string, std::string>>;

// {"order": "4711", "operator": "anna"}: the tags as one JSON object.
inline std::string TagsJson(const TRunTags& tags) {
  TJsonObject json;
  for (const auto& [key, value] : tags) json.Text(key.c_str(), value);
  return json.Json();
}
