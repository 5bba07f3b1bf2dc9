#!/usr/bin/env python3
"""Fails on an #include "..." under src/ that points up a tier or across to a sibling of the same tier,
and on a Qt Widgets header included by a tier that must build without one.

Usage: tier_check.py SRC_DIR [--widgets-dir DIR --no-widgets FOLDER,...] TIER [TIER...]
Each TIER is a folder of src/, lowest first; folders joined by "," share a tier. Files directly in src/
(main.cpp) sit above every tier. DIR is Qt's QtWidgets include folder: its file names are the headers.
"""
import argparse
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>')


def folder_of(path, folders):
    """The longest tier folder that holds path ("ops/x.h" -> "ops"), or None."""
    best = None
    for folder in folders:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def check(src, tiers, widget_headers=frozenset(), no_widgets=frozenset()):
    level = {}
    for index, tier in enumerate(tiers):
        for folder in tier.split(","):
            level[folder] = index
    top = len(tiers)
    faults = []
    sources = sorted(p for p in src.rglob("*") if p.suffix in (".h", ".cpp") and p.is_file())
    for source in sources:
        relative = source.relative_to(src).as_posix()
        own = folder_of(relative, level)
        if own is None and "/" in relative:
            faults.append(f"src/{relative}:1: the folder is in no tier")
            continue
        own_level = level[own] if own else top
        for number, line in enumerate(source.read_text(encoding="utf-8").splitlines(), 1):
            system = SYSTEM_INCLUDE.match(line)
            if system and own in no_widgets:
                header = system.group(1)
                if header.startswith("QtWidgets/") or header in widget_headers:
                    faults.append(f"src/{relative}:{number}: <{header}> is Qt Widgets, which {own} must not use")
                continue
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if (source.parent / target).is_file() and "/" not in target:
                continue  # beside the file: same folder
            theirs = folder_of(target, level)
            if theirs is None:
                faults.append(f"src/{relative}:{number}: \"{target}\" is in no tier")
            elif level[theirs] > own_level:
                faults.append(f"src/{relative}:{number}: \"{target}\" points up from {own} to {theirs}")
            elif level[theirs] == own_level and theirs != own:
                faults.append(f"src/{relative}:{number}: \"{target}\" points across from {own} to {theirs}")
    return faults, len(sources)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("src", type=Path)
    parser.add_argument("--widgets-dir", type=Path)
    parser.add_argument("--no-widgets", default="")
    parser.add_argument("tiers", nargs="+")
    args = parser.parse_args(argv[1:])
    widget_headers = frozenset()
    if args.widgets_dir:
        # Only the class headers: the lower-case files also hold forwarders to Qt Gui.
        widget_headers = frozenset(p.name for p in args.widgets_dir.iterdir() if p.name.startswith("Q"))
        if not widget_headers:
            print(f"{args.widgets_dir}: no Qt Widgets headers there")
            return 1
    no_widgets = frozenset(f for f in args.no_widgets.split(",") if f)
    src = args.src
    faults, count = check(src, args.tiers, widget_headers, no_widgets)
    for fault in faults:
        print(fault)
    if count == 0:
        print(f"{src}: no sources found")
        return 1
    print(f"{count} files checked, {len(faults)} include(s) against the tiers")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
