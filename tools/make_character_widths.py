#!/usr/bin/env python3
"""Writes cli/uCharacterWidths.cpp (or the file given): the columns a
terminal gives each character, from the Unicode data of the Python that runs
it. Run by hand when that data is newer; the result is committed, and
tests/docs/character_widths_made.sh checks that it is what this script makes.

Zero columns: marks that join the character before them (categories Mn, Me),
format characters (Cf, but the soft hyphen and the marks written before a
number, which terminals show) and the Hangul vowels and finals that join a
syllable. Two: East Asian Wide and Fullwidth characters. One: everything
else.

    tools/make_character_widths.py [OUTPUT]
"""
import pathlib
import sys
import unicodedata


# Format characters that terminals show: the marks written before a number
# (Arabic, Syriac, Kaithi), which carry it.
PREPENDED_MARKS = {0x600, 0x601, 0x602, 0x603, 0x604, 0x605, 0x6DD, 0x70F, 0x890, 0x891, 0x8E2, 0x110BD, 0x110CD}
# The Hangul vowels and finals that join the syllable before them.
HANGUL_JOINING = [(0x1160, 0x11FF), (0xD7B0, 0xD7FF)]
# Where unassigned code points are wide: the CJK blocks and planes 2 and 3,
# kept wide for the characters still to come there.
UNASSIGNED_WIDE = [(0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF), (0x20000, 0x2FFFD), (0x30000, 0x3FFFD)]


def columns(code):
    char = chr(code)
    category = unicodedata.category(char)
    shown_format = code == 0xAD or code in PREPENDED_MARKS
    if category in ("Mn", "Me") or (category == "Cf" and not shown_format) or any(
            a <= code <= b for a, b in HANGUL_JOINING):
        return 0
    if category == "Cn":
        # Python reports every unassigned code point as Fullwidth.
        return 2 if any(a <= code <= b for a, b in UNASSIGNED_WIDE) else 1
    if unicodedata.east_asian_width(char) in ("W", "F"):
        return 2
    return 1


def ranges(width):
    found, start = [], None
    for code in range(0x110000 + 1):
        inside = code <= 0x10FFFF and columns(code) == width
        if inside and start is None:
            start = code
        elif not inside and start is not None:
            found.append((start, code - 1))
            start = None
    return found


def table(name, found):
    rows = [f"{{0x{a:04X}, 0x{b:04X}}}" for a, b in found]
    lines, line = [], "   "
    for row in rows:
        if len(line) + len(row) + 2 > 118:
            lines.append(line.rstrip())
            line = "   "
        line += " " + row + ","
    lines.append(line.rstrip())
    return f"constexpr TRange {name}[] = {{\n" + "\n".join(lines) + "\n};\n"


source = f"""// Made by tools/make_character_widths.py from Unicode {unicodedata.unidata_version}; not edited by hand.
#include "cli/uCharacterWidths.h"

#include <algorithm>
#include <iterator>

namespace {{

struct TRange {{
  char32_t First, Last;
}};

{table("cJoining", ranges(0))}
{table("cWide", ranges(2))}
// Whether the code falls in one of the sorted ranges.
template <std::size_t N>
bool Within(const TRange (&ranges)[N], char32_t code) {{
  const auto after = std::upper_bound(std::begin(ranges), std::end(ranges), code,
                                      [](char32_t c, const TRange& range) {{ return c < range.First; }});
  return after != std::begin(ranges) && code <= std::prev(after)->Last;
}}

}}  // namespace

std::size_t CharacterColumns(char32_t code) {{
  if (Within(cJoining, code)) return 0;
  if (Within(cWide, code)) return 2;
  return 1;
}}
"""
default = pathlib.Path(__file__).resolve().parent.parent / "cli" / "uCharacterWidths.cpp"
pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else default).write_text(source)
