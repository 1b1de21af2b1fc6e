"""Ten thousand small pictures of the five header formats, in nested folders, for the
small-images scan.

    make_small_corpus.py FOLDER [COUNT]
"""
import os
import random
import sys

from PIL import Image

folder = sys.argv[1]
count = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
formats = [("png", "PNG"), ("jpg", "JPEG"), ("gif", "GIF"), ("bmp", "BMP"), ("webp", "WEBP")]
random.seed(6)
for i in range(count):
    sub = os.path.join(folder, f"d{i % 40:02d}", f"e{i % 7}")
    os.makedirs(sub, exist_ok=True)
    ext, kind = formats[i % len(formats)]
    # About half fall within 500 x 400; sizes stay small so the corpus builds quickly.
    w, h = random.randint(8, 900), random.randint(8, 700)
    colour = (i * 37 % 256, i * 91 % 256, i * 13 % 256)
    Image.new("RGB", (w, h), colour).save(os.path.join(sub, f"img{i:05d}.{ext}"), kind)
