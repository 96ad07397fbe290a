#!/usr/bin/env python3
"""Checks every #include "folder/..." of the program folders against tools/layers.txt."""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
stands_on = {}
for line in (root / "tools" / "layers.txt").read_text().splitlines():
    words = line.split("#", 1)[0].split()
    if words:
        stands_on[words[0]] = words[1:]


def below(folder, seen=None):
    seen = set() if seen is None else seen
    for lower in stands_on[folder]:
        if lower not in seen:
            seen.add(lower)
            below(lower, seen)
    return seen


include = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/')
faults = []
for folder in stands_on:
    allowed = below(folder) | {folder}
    for path in sorted((root / folder).rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        for number, text in enumerate(path.read_text().splitlines(), 1):
            match = include.match(text)
            if match and match.group(1) in stands_on and match.group(1) not in allowed:
                faults.append(f"{path.relative_to(root)}:{number}: {folder}/ may not include "
                              f"{match.group(1)}/ ({text.strip()})")
for fault in faults:
    print(fault)
print(f"{len(faults)} includes against the layer order" if faults else "layers: every include goes downward")
sys.exit(1 if faults else 0)
