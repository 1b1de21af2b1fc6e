"""The reference small-images scan: Image.open(path).size over every picture of a tree.

    pillow_sizes.py ROOT [MAX_WIDTH MAX_HEIGHT]
"""
import json
import os
import sys

from PIL import Image

root = sys.argv[1]
max_w, max_h = (int(sys.argv[2]), int(sys.argv[3])) if len(sys.argv) > 3 else (500, 400)
extensions = {".bmp", ".gif", ".jpg", ".jpeg", ".png", ".tif", ".tiff", ".heic", ".webp", ".heif"}
walked = found = 0
for folder, _, files in os.walk(root):
    for name in files:
        if os.path.splitext(name)[1].lower() not in extensions:
            continue
        walked += 1
        try:
            w, h = Image.open(os.path.join(folder, name)).size
        except Exception:
            w, h = 0, 0
        if w <= max_w and h <= max_h:
            found += 1
print(json.dumps({"files_walked": walked, "files_found": found}))
