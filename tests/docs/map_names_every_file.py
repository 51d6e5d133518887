#!/usr/bin/python3
"""The file map of docs/development.md names every source file of the
programs, and nothing that is not there: a row's first column names files
as `folder/uName` (a header and its source are one name), `folder/uName.h`,
a bare `uName` after `folder/...` or `folder/` in the same row, names that
begin alike as `folder/uName_...`, or a whole folder as `folder/*`.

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


def is_there(source, stem):
    """Whether a file of that stem (uName.h, uName.cpp, ...) or that file is there."""
    path = source / stem
    return path.exists() or any(path.parent.glob(path.name + ".*"))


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
            if name.endswith("/*"):
                folders.add(name[:-2])
                continue
            if name.endswith("/"):  # where the bare names after it are
                folder = name[:-1]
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
    stale = sorted(stem for stem in stems if stem.split("/")[0] in CODE_FOLDERS and not is_there(source, stem))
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
    if stale:
        print("docs/development.md names what is not there:")
        print("\n".join("  " + name for name in stale))
    return 1 if missing or stale else 0


if __name__ == "__main__":
    sys.exit(main())
