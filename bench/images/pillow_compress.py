"""The reference compression: every JPEG and WebP of a folder, scaled into a frame with
Lanczos and saved at quality 85, as Pillow does it.

    pillow_compress.py CORPUS OUT [MAX_WIDTH MAX_HEIGHT]
"""
import math
import os
import sys

from PIL import Image

corpus, out = sys.argv[1], sys.argv[2]
max_w, max_h = (int(sys.argv[3]), int(sys.argv[4])) if len(sys.argv) > 4 else (1920, 1080)
os.makedirs(out, exist_ok=True)
for name in sorted(os.listdir(corpus)):
    stem, ext = os.path.splitext(name)
    ext = ext.lower()
    if ext not in (".jpg", ".jpeg", ".webp"):
        continue
    im = Image.open(os.path.join(corpus, name))
    w, h = im.size
    if w > max_w or h > max_h:
        scale = min(max_w / w, max_h / h)
        im = im.resize((max(1, math.floor(w * scale)), max(1, math.floor(h * scale))), Image.LANCZOS)
    if ext == ".webp":
        im.save(os.path.join(out, name), "WEBP", quality=85)
    else:
        exif = im.info.get("exif")
        extra = {"exif": exif} if exif else {}
        im.convert("RGB").save(os.path.join(out, stem + ".jpg"), "JPEG", quality=85, optimize=True, **extra)
