#!/usr/bin/env python3
"""Fails on an #include "..." under src/ that points up a tier or across to a sibling of the same tier, on a
link in a folder's CMakeLists that does so, on an include of a folder the includer does not link, and on Qt
Widgets reaching a tier that must build without it: through a header it includes, a link of its own, or a link
of any library it links.

Usage: tier_check.py SRC_DIR [--widgets-dir DIR --no-widgets FOLDER,...] TIER [TIER...]
Each TIER is a folder of src/, lowest first; folders joined by "," share a tier. Files directly in src/
(main.cpp) sit above every tier. DIR is Qt's QtWidgets include folder: its file names are the headers.
A folder's links are the pixhoard_library(...) and target_link_libraries(...) calls of its CMakeLists.txt;
pixhoard_<folder> is the library of that folder.
"""
import argparse
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s*<([^>]+)>')
LINK_CALL = re.compile(r"\b(pixhoard_library|target_link_libraries)\s*\(([^)]*)\)", re.IGNORECASE)
# What each keyword means to a library linking this one: it gets the PUBLIC ones too.
VISIBILITY = {"PUBLIC": "PUBLIC", "INTERFACE": "PUBLIC", "LINK_PUBLIC": "PUBLIC", "LIBS": "PUBLIC",
              "LINK_INTERFACE_LIBRARIES": "PUBLIC", "PRIVATE": "PRIVATE", "LINK_PRIVATE": "PRIVATE"}
# Outside libraries that are, or link, Qt Widgets.
WIDGET_LIBRARIES = frozenset({"Qt6::Widgets", "Qt::Widgets", "Qt6::PrintSupport", "Qt::PrintSupport",
                              "Qt6::SvgWidgets", "Qt::SvgWidgets", "Qt6::OpenGLWidgets", "Qt::OpenGLWidgets"})
LIBRARY_PREFIX = "pixhoard_"


def folder_of(path, folders):
    """The longest tier folder that holds path ("ops/x.h" -> "ops"), or None."""
    best = None
    for folder in folders:
        if path.startswith(folder + "/") and (best is None or len(folder) > len(best)):
            best = folder
    return best


def read_links(cmake_file, folder):
    """[(library, "PUBLIC" or "PRIVATE", line)] that the folder's library links in cmake_file."""
    text = re.sub(r"#[^\n]*", lambda m: " " * len(m.group(0)), cmake_file.read_text(encoding="utf-8"))
    links = []
    for call in LINK_CALL.finditer(text):
        tokens = [(m.group(0), text.count("\n", 0, call.start(2) + m.start()) + 1)
                  for m in re.finditer(r"\S+", call.group(2))]
        if not tokens or tokens[0][0] != LIBRARY_PREFIX + folder:
            continue  # another target: only the folder's library counts
        visibility = "PUBLIC"  # a static library hands on links without a keyword
        for token, line in tokens[1:]:
            if token.upper() in VISIBILITY:
                visibility = VISIBILITY[token.upper()]
            elif not token.startswith("$<"):
                links.append((token, visibility, line))
    return links


def check_links(src, level, no_widgets):
    """The faults of the folders' links, and per folder the folders it may include (its own, those it links,
    and what those hand on PUBLIC), or None for a folder without a CMakeLists."""
    faults = []
    links = {}
    for folder in sorted(level):
        cmake_file = src / folder / "CMakeLists.txt"
        if cmake_file.is_file():
            links[folder] = read_links(cmake_file, folder)

    def linked_folder(library):
        return library[len(LIBRARY_PREFIX):] if library.startswith(LIBRARY_PREFIX) else None

    for folder, folder_links in links.items():
        for library, _, line in folder_links:
            theirs = linked_folder(library)
            if theirs is None or theirs == folder:
                continue
            where = f"src/{folder}/CMakeLists.txt:{line}"
            if theirs not in level:
                faults.append(f"{where}: links {library}, which is in no tier")
            elif level[theirs] > level[folder]:
                faults.append(f"{where}: links {library}, up from {folder} to {theirs}")
            elif level[theirs] == level[folder]:
                faults.append(f"{where}: links {library}, across from {folder} to {theirs}")

    # Which outside Widgets library a folder's links bring in, as the chain of libraries that leads there.
    # Every link counts, PRIVATE too: a static library's links all end up in the binary that uses it.
    widget_chain = {}

    def widgets_through(folder, visiting=()):
        if folder in widget_chain:
            return widget_chain[folder]
        chain = None
        for library, _, _ in links.get(folder, []):
            theirs = linked_folder(library)
            if library in WIDGET_LIBRARIES:
                chain = [library]
            elif theirs in links and theirs not in visiting and theirs != folder:
                below = widgets_through(theirs, visiting + (folder,))
                if below:
                    chain = [library] + below
            if chain:
                break
        widget_chain[folder] = chain
        return chain

    for folder in sorted(no_widgets & set(links)):
        for library, _, line in links[folder]:
            where = f"src/{folder}/CMakeLists.txt:{line}"
            if library in WIDGET_LIBRARIES:
                faults.append(f"{where}: links {library}, which is Qt Widgets, which {folder} must not use")
                continue
            theirs = linked_folder(library)
            if theirs in links and theirs != folder:
                below = widgets_through(theirs, (folder,))
                if below:
                    faults.append(f"{where}: links {library}, which brings Qt Widgets (through "
                                  f"{' -> '.join([library] + below)}), which {folder} must not use")

    usable = {}
    for folder, folder_links in links.items():
        reach = {folder}
        todo = [linked_folder(library) for library, _, _ in folder_links]
        while todo:
            theirs = todo.pop()
            if theirs is None or theirs in reach:
                continue
            reach.add(theirs)
            todo.extend(linked_folder(library) for library, visibility, _ in links.get(theirs, [])
                        if visibility == "PUBLIC")
        usable[folder] = reach
    return faults, usable


def check(src, tiers, widget_headers=frozenset(), no_widgets=frozenset()):
    level = {}
    for index, tier in enumerate(tiers):
        for folder in tier.split(","):
            level[folder] = index
    top = len(tiers)
    faults, usable = check_links(src, level, no_widgets)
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
            elif own in usable and theirs not in usable[own]:
                faults.append(f"src/{relative}:{number}: \"{target}\" is from {theirs}, which {own} does not link "
                              f"(nor get PUBLIC through a library it links)")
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
    print(f"{count} files checked, {len(faults)} include(s) or link(s) against the tiers")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
