#!/usr/bin/env python3
"""Builds the duplicate-finder corpus: about 20,000 files in nested folders, most small,
a few large (1 KiB to 50 MiB, a few GB in all), about 10 % exact copies under other names
in other folders, and some zero-byte files. Deterministic for a given seed."""
import os
import random
import sys

root = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
rng = random.Random(2026)
extensions = [".zip", ".pdf", ".mp4", ".docx", ".txt", ".iso", ".mp3", ".xlsx"]

folders = []
for top in range(20):
    for mid in range(10):
        for leaf in range(3):
            folders.append(os.path.join(root, f"d{top:02d}", f"m{mid}", f"leaf {leaf}"))
for folder in folders:
    os.makedirs(folder, exist_ok=True)

def size_of(i):
    # Mostly small files, a long tail of large ones: about 3 GB for 20,000 files.
    roll = rng.random()
    if roll < 0.005:
        return rng.randint(10 * 2**20, 50 * 2**20)
    if roll < 0.05:
        return rng.randint(256 * 2**10, 4 * 2**20)
    return int(2 ** rng.uniform(10, 17))

originals = []
unique = int(count * 0.9)
block = rng.randbytes(64 * 2**20)
for i in range(unique):
    path = os.path.join(rng.choice(folders), f"file_{i:05d}{rng.choice(extensions)}")
    size = 0 if i % 400 == 0 else size_of(i)
    # A distinct head per file keeps equal-size originals different in content.
    head = i.to_bytes(8, "little") + rng.randbytes(24)
    body_size = max(0, size - len(head))
    offset = rng.randint(0, len(block) - body_size)
    data = (head + block[offset : offset + body_size])[:size]
    with open(path, "wb") as out:
        out.write(data)
    originals.append(path)

for j in range(count - unique):
    source = rng.choice(originals)
    target = os.path.join(rng.choice(folders), f"copy of {j:05d}{os.path.splitext(source)[1]}")
    with open(source, "rb") as src, open(target, "wb") as dst:
        dst.write(src.read())

total = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(root) for f in fs)
print(f"{count} files, {total / 2**30:.2f} GiB in {root}")
