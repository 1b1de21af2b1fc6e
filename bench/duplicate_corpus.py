"""What both duplicate-finder corpora share: the nested folders, originals cut from one
random block behind a distinct head, and the closing size line. Each corpus script keeps
its own seed, sizes and copies, so a corpus made before stays the same byte for byte."""
import os


def make_folders(root, prefix, tops, mids, leaves):
    folders = [
        os.path.join(root, f"{prefix}{top:02d}", f"m{mid}", f"leaf {leaf}")
        for top in range(tops)
        for mid in range(mids)
        for leaf in range(leaves)
    ]
    for folder in folders:
        os.makedirs(folder, exist_ok=True)
    return folders


def write_original(rng, folders, extensions, block, index, size_of):
    """Writes original number `index` into a random folder; answers its path."""
    path = os.path.join(rng.choice(folders), f"file_{index:05d}{rng.choice(extensions)}")
    size = size_of(index)
    # A distinct head per file keeps equal-size originals different in content.
    head = index.to_bytes(8, "little") + rng.randbytes(24)
    body_size = max(0, size - len(head))
    offset = rng.randint(0, len(block) - body_size)
    with open(path, "wb") as out:
        out.write((head + block[offset : offset + body_size])[:size])
    return path


def sized_by_bands(rng, large_share, middle_share):
    """A size function: `large_share` of 20-80 MiB, up to `middle_share` (cumulative) of
    64 KiB-4 MiB, the rest 1-64 KiB. Draws from `rng` in the same order every time."""
    def size_of(_index):
        roll = rng.random()
        if roll < large_share:
            return rng.randint(20 * 2**20, 80 * 2**20)
        if roll < middle_share:
            return rng.randint(64 * 2**10, 4 * 2**20)
        return rng.randint(2**10, 64 * 2**10)
    return size_of


def write_copies(rng, folders, originals, copies, decoys, decoy_byte, copy_name, decoy_name):
    """Writes `copies` exact copies of random originals, then `decoys` of the same size that
    differ in the byte `decoy_byte(j, data)` picks, each into a random folder."""
    for j in range(copies + decoys):
        source = rng.choice(originals)
        with open(source, "rb") as src:
            data = bytearray(src.read())
        if j >= copies and data:
            data[decoy_byte(j, data)] ^= 0x5A
            name = decoy_name(j)
        else:
            name = copy_name(j)
        target = os.path.join(rng.choice(folders), name + os.path.splitext(source)[1])
        with open(target, "wb") as out:
            out.write(data)


def print_total(root, count):
    total = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(root) for f in fs)
    print(f"{count} files, {total / 2**30:.2f} GiB in {root}")
