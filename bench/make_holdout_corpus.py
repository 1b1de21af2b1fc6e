#!/usr/bin/env python3
"""Builds the third duplicate-finder corpus, shaped like one a user brought to us: 35,000
files (about 22 GB), mostly 1-64 KiB, a middle band up to 4 MiB and a few files of
20-80 MiB; 15 % exact copies under other names in other folders; 3 % same-size decoys
that differ from an original in one byte, half in the middle and half in the last byte;
and a fifth of the files named as pictures (.jpg, .png, .webp) while holding random
bytes, which an exact scan must never try to decode. Deterministic for a given seed."""
import random
import sys

from duplicate_corpus import make_folders, print_total, sized_by_bands, write_copies, write_original

root = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 35000
rng = random.Random(2028)
extensions = [".zip", ".pdf", ".mp4", ".docx", ".txt", ".mp3", ".xlsx", ".csv", ".jpg", ".png", ".webp", ".jpg"]

folders = make_folders(root, "h", 30, 8, 4)

size_of = sized_by_bands(rng, 0.005, 0.15)
block = rng.randbytes(96 * 2**20)
copies = int(count * 0.15)
decoys = int(count * 0.03)
unique = count - copies - decoys
originals = [write_original(rng, folders, extensions, block, i, size_of) for i in range(unique)]
# Half the decoys differ in the middle, half in their last byte.
write_copies(rng, folders, originals, copies, decoys,
             lambda j, data: len(data) // 2 if j % 2 == 0 else len(data) - 1,
             lambda j: f"copy {j:05d}", lambda j: f"decoy {j:05d}")

print_total(root, count)
