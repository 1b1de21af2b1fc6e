#!/usr/bin/env python3
"""Builds the second duplicate-finder corpus, where hashing rather than walking dominates:
35,000 files (about 22 GB) in nested folders, mostly 1-64 KiB, 17 % of 64 KiB-4 MiB and
0.5 % of 20-80 MiB; 15 % exact copies under other names in other folders, and 2 % of
files that have an original's size and content but for one byte in the middle.
Deterministic for a given seed."""
import os
import random
import sys

root = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 35000
rng = random.Random(2027)
extensions = [".zip", ".pdf", ".mp4", ".docx", ".txt", ".iso", ".mp3", ".xlsx"]

folders = []
for top in range(25):
    for mid in range(10):
        for leaf in range(4):
            folders.append(os.path.join(root, f"t{top:02d}", f"m{mid}", f"leaf {leaf}"))
for folder in folders:
    os.makedirs(folder, exist_ok=True)

def size_of():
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
originals = []
for i in range(unique):
    path = os.path.join(rng.choice(folders), f"file_{i:05d}{rng.choice(extensions)}")
    size = size_of()
    # A distinct head per file keeps equal-size originals different in content.
    head = i.to_bytes(8, "little") + rng.randbytes(24)
    body_size = max(0, size - len(head))
    offset = rng.randint(0, len(block) - body_size)
    with open(path, "wb") as out:
        out.write((head + block[offset : offset + body_size])[:size])
    originals.append(path)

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

total = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(root) for f in fs)
print(f"{count} files, {total / 2**30:.2f} GiB in {root}")
