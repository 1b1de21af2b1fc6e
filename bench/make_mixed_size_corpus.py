#!/usr/bin/env python3
"""Builds the second duplicate-finder corpus, where hashing rather than walking dominates:
35,000 files (about 22 GB) in nested folders, mostly 1-64 KiB, 17 % of 64 KiB-4 MiB and
0.5 % of 20-80 MiB; 15 % exact copies under other names in other folders, and 2 % of
files that have an original's size and content but for one byte in the middle.
Deterministic for a given seed."""
import random
import sys

from duplicate_corpus import make_folders, print_total, sized_by_bands, write_copies, write_original

root = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 35000
rng = random.Random(2027)
extensions = [".zip", ".pdf", ".mp4", ".docx", ".txt", ".iso", ".mp3", ".xlsx"]

folders = make_folders(root, "t", 25, 10, 4)

size_of = sized_by_bands(rng, 0.005, 0.175)
block = rng.randbytes(96 * 2**20)
copies = int(count * 0.15)
near = int(count * 0.02)
unique = count - copies - near
originals = [write_original(rng, folders, extensions, block, i, size_of) for i in range(unique)]
write_copies(rng, folders, originals, copies, near, lambda _j, data: len(data) // 2,
             lambda j: f"copy of {j:05d}", lambda j: f"variant of {j:05d}")

print_total(root, count)
