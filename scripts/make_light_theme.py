#!/usr/bin/env python3
"""Derives resources/light_theme.qss from resources/dark_theme.qss.

Both themes style the same object names and properties, so the light one is the dark one
with its colours turned over: the navy greys of surfaces turn light (in the same order), borders mid grey
and text dark;
the accents keep their hue and are darkened where the dark theme used them as light text,
and white text stays white where it sits on an accent-coloured background.
Run it after changing the dark theme, then look at both themes.
"""
import colorsys
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
HEX = re.compile(r"#([0-9a-fA-F]{6})\b")
RGBA = re.compile(r"rgba\((\d+),\s*(\d+),\s*(\d+),\s*([0-9.]+)\)")


def turn(r, g, b):
    h, l, s = colorsys.rgb_to_hls(r / 255, g / 255, b / 255)
    if s < 0.45 or l > 0.97:
        # Surfaces stay in their order (cards lighter than the window), borders become
        # mid greys, text turns dark.
        if l < 0.18:
            l = 0.92 + (l - 0.06) * 0.5
        elif l < 0.5:
            l = 0.86 - (l - 0.18) * 0.9
        else:
            l = max(0.08, 1.0 - l)
        l = min(0.995, l)
        s = s * 0.6
    elif l > 0.7:
        l = max(0.38, 1.0 - l)
    r2, g2, b2 = colorsys.hls_to_rgb(h, l, s)
    return round(r2 * 255), round(g2 * 255), round(b2 * 255)


def is_accent(r, g, b):
    _, l, s = colorsys.rgb_to_hls(r / 255, g / 255, b / 255)
    return s >= 0.45 and l <= 0.7


def convert_block(block):
    accent_background = False
    # Gradients spread over several lines: a background line or a gradient stop counts.
    for line in block.split("{", 1)[-1].splitlines():
        if "background" not in line and "stop:" not in line:
            continue
        for match in HEX.finditer(line):
            value = int(match.group(1), 16)
            if is_accent(value >> 16, (value >> 8) & 255, value & 255):
                accent_background = True

    def hex_sub(match):
        value = int(match.group(1), 16)
        rgb = (value >> 16, (value >> 8) & 255, value & 255)
        if accent_background and rgb == (255, 255, 255):
            return match.group(0)
        return "#%02x%02x%02x" % turn(*rgb)

    def rgba_sub(match):
        r, g, b = (int(match.group(n)) for n in (1, 2, 3))
        return "rgba(%d, %d, %d, %s)" % (*turn(r, g, b), match.group(4))

    return RGBA.sub(rgba_sub, HEX.sub(hex_sub, block))


def main():
    with open(os.path.join(ROOT, "resources", "dark_theme.qss"), encoding="utf-8") as source:
        dark = source.read()
    # Blocks end at "}", so each rule is converted with what it knows of its background.
    pieces = re.split(r"(?<=\})", dark)
    light = "".join(convert_block(piece) for piece in pieces)
    light = light.replace("dark theme.", "light theme, derived from the dark one by scripts/make_light_theme.py.", 1)
    with open(os.path.join(ROOT, "resources", "light_theme.qss"), "w", encoding="utf-8") as target:
        target.write(light)
    return 0


if __name__ == "__main__":
    sys.exit(main())
