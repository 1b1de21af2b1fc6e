#!/usr/bin/env python3
"""Builds the duplicate-finder corpus: about 20,000 files in nested folders, most small,
a few large (1 KiB to 50 MiB, a few GB in all), about 10 % exact copies under other names
in other folders, and some zero-byte files. Deterministic for a given seed."""
import os
import random
import sys

from duplicate_corpus import make_folders, print_total, write_original

root = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
rng = random.Random(2026)
extensions = [".zip", ".pdf", ".mp4", ".docx", ".txt", ".iso", ".mp3", ".xlsx"]

folders = make_folders(root, "d", 20, 10, 3)

def size_of(i):
    # Mostly small files, a long tail of large ones: about 3 GB for 20,000 files.
    roll = rng.random()
    if roll < 0.005:
        return rng.randint(10 * 2**20, 50 * 2**20)
    if roll < 0.05:
        return rng.randint(256 * 2**10, 4 * 2**20)
    return int(2 ** rng.uniform(10, 17))

unique = int(count * 0.9)
block = rng.randbytes(64 * 2**20)
originals = [
    write_original(rng, folders, extensions, block, i, lambda i: 0 if i % 400 == 0 else size_of(i))
    for i in range(unique)
]

for j in range(count - unique):
    source = rng.choice(originals)
    target = os.path.join(rng.choice(folders), f"copy of {j:05d}{os.path.splitext(source)[1]}")
    with open(source, "rb") as src, open(target, "wb") as dst:
        dst.write(src.read())

print_total(root, count)
