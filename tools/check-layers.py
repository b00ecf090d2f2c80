#!/usr/bin/env python3
"""Checks every include of the program's folders against the layer table of docs/DESIGN.md.

A file may include headers of its own folder and of the folders whose libraries its folder
may use (as the table's "May use" column says), and of what those may use in turn. Prints
each include that breaks the table and exits 1 if there is one; `--table` prints the table as
read, so a change to DESIGN.md that the check misreads shows.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
TICKED = re.compile(r"`([^`]+)`")


def read_table(design):
    """Folder -> (library names, may-use text), from the table under "## Layers"."""
    rows = []
    in_layers = False
    for line in design.splitlines():
        if line.startswith("## "):
            in_layers = line.strip() == "## Layers"
        if not in_layers or not line.startswith("| `"):
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        folders = [f for f in TICKED.findall(cells[0]) if f.endswith("/")]
        libraries = TICKED.findall(cells[1])
        rows.append((folders, libraries, cells[-1]))
    if not rows:
        sys.exit("check-layers: no layer table found in docs/DESIGN.md")
    return rows


def layers(rows):
    """Library -> folder, folder -> libraries it may use (directly)."""
    folder_of = {}
    for folders, libraries, _ in rows:
        if len(libraries) == 1 and libraries[0] == "<feature>_forms":
            for f in folders:
                folder_of[f.rstrip("/").split("/")[0] + "_forms"] = f
        elif len(libraries) == len(folders):
            folder_of.update(zip(libraries, folders))
        else:  # one folder, several libraries (the program and its tools)
            for lib in libraries:
                folder_of[lib] = folders[0]
    forms = sorted(lib for lib in folder_of if lib.endswith("_forms") and lib != "app_forms")
    uses = {}
    for folders, _, may_use in rows:
        # A note after a semicolon tells about one library of the row, not what the row may use.
        said = may_use.split(";")[0]
        named = [n for n in TICKED.findall(said) if n in folder_of]
        for f in folders:
            allowed = set(named)
            if "its feature" in said:
                allowed.add(f.rstrip("/").split("/")[0])
            if "every `_forms` library" in said:
                allowed.update(forms)
            uses[f] = allowed
    return folder_of, uses


def reachable(folder, folder_of, uses):
    seen, todo = {folder}, [folder]
    while todo:
        for lib in uses.get(todo.pop(), ()):
            f = folder_of[lib]
            if f not in seen:
                seen.add(f)
                todo.append(f)
    return seen


def owner(path, folders):
    """The table folder a header path lies in: the longest that is a prefix of it."""
    best = None
    for f in folders:
        if path.startswith(f) and (best is None or len(f) > len(best)):
            best = f
    return best


def main():
    rows = read_table((ROOT / "docs" / "DESIGN.md").read_text(encoding="utf-8"))
    folder_of, uses = layers(rows)
    if "--table" in sys.argv:
        for f in sorted(uses):
            print(f, "->", ", ".join(sorted(reachable(f, folder_of, uses) - {f})))
        return 0
    folders = list(uses)
    broken = []
    for folder in folders:
        allowed = reachable(folder, folder_of, uses)
        for source in sorted((ROOT / folder).glob("*")):
            if source.suffix not in (".h", ".cpp"):
                continue
            for number, line in enumerate(source.read_text(encoding="utf-8").splitlines(), 1):
                m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                if not m or "/" not in m.group(1):
                    continue
                header = m.group(1)
                home = owner(header, folders)
                if home is None:
                    broken.append(f"{source.relative_to(ROOT)}:{number}: {header} is in no folder of the table")
                elif home not in allowed:
                    broken.append(f"{source.relative_to(ROOT)}:{number}: {folder} may not use {home} ({header})")
    for b in broken:
        print(b)
    if broken:
        return 1
    print(f"{len(folders)} folders, every include as the table allows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
