#pragma once
#include <string>

// A JSON string literal; bytes outside ASCII are taken as Latin-1.
std::string JsonString(const std::string& text);
