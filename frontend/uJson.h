#pragma once
#include <string>

// A JSON string literal, valid UTF-8: text that is UTF-8 stays as it is,
// control characters and any byte that is not part of UTF-8 are escaped
// (a byte as \u00XX).
std::string JsonString(const std::string& text);
