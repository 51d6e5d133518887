#!/usr/bin/python3
"""Checks the version resource of Windows executables, as Explorer's Details
tab and inventory tools read it: every field there, the version the given
one, the original file name the file's own.

    check_version_resource.py VERSION FILE.exe...
"""
import os
import sys

import pefile

FIELDS = ("CompanyName", "FileDescription", "FileVersion", "LegalCopyright", "OriginalFilename", "ProductName",
          "ProductVersion")


def strings(pe):
    found = {}
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            if entry.Key == b"StringFileInfo":
                for table in entry.StringTable:
                    found.update({k.decode(): v.decode() for k, v in table.entries.items()})
    return found


def problems(path, version):
    pe = pefile.PE(path)
    if not hasattr(pe, "VS_FIXEDFILEINFO"):
        return ["no version resource"]
    said = []
    fixed = pe.VS_FIXEDFILEINFO[0]
    numbers = [fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16,
               fixed.FileVersionLS & 0xFFFF]
    if ".".join(map(str, numbers)) != version + ".0":
        said.append(f"file version {numbers}, not {version}.0")
    text = strings(pe)
    for field in FIELDS:
        if not text.get(field):
            said.append(f"no {field}")
    for field in ("FileVersion", "ProductVersion"):
        if field in text and text[field] != version:
            said.append(f"{field} {text[field]!r}, not {version!r}")
    name = os.path.basename(path)
    if text.get("OriginalFilename", name).lower() != name.lower():
        said.append(f"OriginalFilename {text['OriginalFilename']!r}, not {name!r}")
    return said


def main():
    version, paths = sys.argv[1], sys.argv[2:]
    failed = False
    for path in paths:
        said = problems(path, version)
        print(f"{os.path.basename(path)}: " + ("; ".join(said) if said else f"version {version}, every field set"))
        failed = failed or bool(said)
    return 1 if failed or not paths else 0


if __name__ == "__main__":
    sys.exit(main())
