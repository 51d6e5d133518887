#pragma once
#include <string>
#include <vector>

// A JSON string literal, valid UTF-8: text that is UTF-8 stays as it is,
// but for control characters (C0 and C1), the bidirectional marks,
// embeddings, overrides and isolates and the line and paragraph separators,
// which are written as \uXXXX escapes; a byte that is not part of UTF-8
// becomes U+FFFD.
std::string JsonString(const std::string& text);

// One JSON object, written field by field in the order given.
class TJsonObject {
public:
  TJsonObject& Text(const char* key, const std::string& text) { return Raw(key, JsonString(text)); }
  TJsonObject& Number(const char* key, long long number) { return Raw(key, std::to_string(number)); }
  TJsonObject& Bool(const char* key, bool value) { return Raw(key, value ? "true" : "false"); }
  TJsonObject& Null(const char* key) { return Raw(key, "null"); }
  // A value that is JSON already.
  TJsonObject& Raw(const char* key, const std::string& json) {
    FText += (FText.size() > 1 ? ", " : "") + JsonString(key) + ": " + json;
    return *this;
  }
  std::string Json() const { return FText + "}"; }

private:
  std::string FText = "{";
};

// A JSON array of values that are JSON already.
std::string JsonArray(const std::vector<std::string>& values);
