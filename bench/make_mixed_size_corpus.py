#!/usr/bin/env python3
"""Builds the second duplicate-finder corpus, where hashing rather than walking dominates:
35,000 files (about 22 GB) in nested folders, mostly 1-64 KiB, 17 % of 64 KiB-4 MiB and
0.5 % of 20-80 MiB; 15 % exact copies under other names in other folders, and 2 % of
files that have an original's size and content but for one byte in the middle.
Deterministic for a given seed."""
import os
import random
import sys

from duplicate_corpus import make_folders, print_total, write_original

root = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 35000
rng = random.Random(2027)
extensions = [".zip", ".pdf", ".mp4", ".docx", ".txt", ".iso", ".mp3", ".xlsx"]

folders = make_folders(root, "t", 25, 10, 4)

def size_of(_index):
    roll = rng.random()
    if roll < 0.005:
        return rng.randint(20 * 2**20, 80 * 2**20)
    if roll < 0.175:
        return rng.randint(64 * 2**10, 4 * 2**20)
    return rng.randint(2**10, 64 * 2**10)

block = rng.randbytes(96 * 2**20)
copies = int(count * 0.15)
near = int(count * 0.02)
unique = count - copies - near
originals = [write_original(rng, folders, extensions, block, i, size_of) for i in range(unique)]

for j in range(copies + near):
    source = rng.choice(originals)
    with open(source, "rb") as src:
        data = bytearray(src.read())
    if j >= copies and data:
        data[len(data) // 2] ^= 0x5A
        name = f"variant of {j:05d}"
    else:
        name = f"copy of {j:05d}"
    target = os.path.join(rng.choice(folders), name + os.path.splitext(source)[1])
    with open(target, "wb") as out:
        out.write(data)

print_total(root, count)
