#pragma once
#include <cstddef>
#include <string>

// The length of the well-formed UTF-8 sequence of two to four bytes at
// text[at], or 0: no overlong forms, no surrogates, nothing above U+10FFFF.
std::size_t Utf8SequenceAt(const std::string& text, std::size_t at);

// The code point of a well-formed sequence of that length at text[at].
char32_t Utf8CodePoint(const std::string& text, std::size_t at, std::size_t length);
