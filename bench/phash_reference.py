#!/usr/bin/python3
"""Reference perceptual hash (pHash, 8 x 8 bits from a 32 x 32 square), written
straight from its definition with Pillow, NumPy and SciPy, to check and time ours.

    phash_reference.py LIST_FILE

LIST_FILE holds one path per line. Prints "path hash" per picture ("path -" when Pillow
cannot read it) in the order of the list, then "# images N seconds S" with the wall
time of the hashing alone (the interpreter and its imports are left out).
"""
import sys
import time

import numpy
import scipy.fft
from PIL import Image

try:
    LANCZOS = Image.Resampling.LANCZOS
except AttributeError:  # Pillow before 9.1
    LANCZOS = Image.LANCZOS


def phash(path):
    with Image.open(path) as picture:
        # Full resolution: no draft mode, no reduce-on-open.
        grey = picture.convert("L")
    square = numpy.asarray(grey.resize((32, 32), LANCZOS), dtype=numpy.float64)
    # Type-II DCT over the rows, then over the columns.
    coefficients = scipy.fft.dct(scipy.fft.dct(square, type=2, axis=1), type=2, axis=0)
    low = coefficients[:8, :8]
    value = 0
    for bit in (low > numpy.median(low)).flatten():
        value = (value << 1) | int(bit)
    return f"{value:016x}"


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    with open(sys.argv[1], encoding="utf-8") as listing:
        paths = [line.rstrip("\n") for line in listing if line.strip()]
    results = []
    started = time.perf_counter()
    for path in paths:
        try:
            results.append(phash(path))
        except Exception:  # an unreadable picture is a result, not a reason to stop
            results.append("-")
    seconds = time.perf_counter() - started
    for path, result in zip(paths, results):
        print(path, result)
    print(f"# images {len(paths)} seconds {seconds:.3f}")


if __name__ == "__main__":
    main()
