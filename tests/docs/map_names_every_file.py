#!/usr/bin/python3
"""The file map of docs/development.md names every source file of the
programs: a row's first column names files as `folder/uName` (a header and
its source are one name), `folder/uName.h`, a bare `uName` beside them in
the same folder, names that begin alike as `folder/uName_...`, or a whole
folder as `folder/*` or `folder/`.

    map_names_every_file.py SOURCE_DIR
"""
import pathlib
import re
import sys

CODE_FOLDERS = ["app", "cli", "common", "firmware", "frontend", "platform", "sim", "windows", "worker"]
SOURCE_ENDINGS = {".cpp", ".h", ".in", ".qrc"}


def without_endings(name):
    """uName.h.in and uName.cpp are uName."""
    while pathlib.PurePath(name).suffix in SOURCE_ENDINGS:
        name = name[: -len(pathlib.PurePath(name).suffix)]
    return name


def named_in_map(map_text):
    """The stems, the beginnings of stems and the folders that the map's rows name."""
    stems, beginnings, folders = set(), set(), set()
    for row in map_text.splitlines():
        if not row.startswith("| `"):
            continue
        first_column = row.split("|")[1]
        folder = ""
        for name in re.findall(r"`([^`]+)`", first_column):
            name = name.rstrip(":")
            if name.endswith("/*") or name.endswith("/"):
                folders.add(name.rstrip("*").rstrip("/"))
                continue
            if "/" in name:
                folder, name = name.rsplit("/", 1)
            if "..." in name:
                beginnings.add(f"{folder}/{name.split('...')[0]}")
                continue
            stems.add(f"{folder}/{without_endings(name)}")
    return stems, beginnings, folders


def main():
    source = pathlib.Path(sys.argv[1])
    stems, beginnings, folders = named_in_map((source / "docs/development.md").read_text())
    missing = []
    for top in CODE_FOLDERS:
        for path in sorted((source / top).rglob("*")):
            if path.suffix not in SOURCE_ENDINGS or not path.is_file():
                continue
            relative = path.relative_to(source)
            stem = without_endings(str(relative))
            prefixed = any(stem.startswith(beginning) for beginning in beginnings)
            in_folder = any(str(relative).startswith(folder + "/") for folder in folders)
            if stem not in stems and not prefixed and not in_folder:
                missing.append(str(relative))
    if missing:
        print("docs/development.md does not name these files:")
        print("\n".join("  " + name for name in missing))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
