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


def print_total(root, count):
    total = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(root) for f in fs)
    print(f"{count} files, {total / 2**30:.2f} GiB in {root}")
