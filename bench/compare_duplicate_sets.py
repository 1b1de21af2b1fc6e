#!/usr/bin/env python3
"""Reads the duplicate sets each tool reported and says whether they agree. Zero-byte
files are left out: the peer tools skip them by default."""
import json
import os
import sys

def nonempty(group):
    return frozenset(p for p in group if os.path.getsize(p) > 0)

def blocks(path):
    groups, current = [], []
    for line in open(path, encoding="utf-8", errors="surrogateescape"):
        line = line.rstrip("\n")
        if not line:
            if current:
                groups.append(current)
            current = []
        else:
            current.append(line)
    if current:
        groups.append(current)
    return groups

def ours(path):
    return [[f["path"] for f in g["files"]] for g in json.load(open(path))["groups"]]

def rdfind(path):
    groups = {}
    for line in open(path, encoding="utf-8", errors="surrogateescape"):
        if line.startswith("#") or not line.strip():
            continue
        parts = line.rstrip("\n").split(" ", 7)
        groups.setdefault(parts[1].lstrip("-"), []).append(parts[7])
    return list(groups.values())

def jdupes(path):
    # jdupes prints "path" per line, blank line between sets (fdupes the same).
    return blocks(path)

readers = {"ours": ours, "jdupes": jdupes, "fdupes": jdupes, "rmlint": jdupes, "rdfind": rdfind}
sets = {}
for arg in sys.argv[1:]:
    name, path = arg.split("=", 1)
    found = {nonempty(g) for g in readers[name](path)}
    sets[name] = {g for g in found if len(g) >= 2}
reference = sets["ours"]
ok = True
for name, found in sets.items():
    same = found == reference
    ok &= same
    print(f"  {name:7s} {len(found):5d} duplicate sets {'(same as ours)' if same else '(DIFFERENT)'}")
sys.exit(0 if ok else 1)
