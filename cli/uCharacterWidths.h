#pragma once
// The columns a terminal gives a character: none for a mark that joins the
// one before it (an accent) and for a format character, two for a wide
// character of East Asian scripts or an emoji shown wide, one for the rest.
#include <cstddef>

std::size_t CharacterColumns(char32_t code);
