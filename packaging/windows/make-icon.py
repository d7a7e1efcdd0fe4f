"""Packs the game's icon, drawn by quelm-make-demo-content, into a Windows
.ico: the 48, 64, 128 and 256 pixel pictures as drawn, and 16, 24 and 32
pixels scaled down from the 64 pixel one for the title bar and Explorer's
small views.

Usage: make-icon.py CONTENT_FOLDER OUT.ico
"""
import os
import sys

from PIL import Image


def main():
    content, out = sys.argv[1], sys.argv[2]
    drawn = {size: Image.open(os.path.join(content, "quelm-skydrift-%d.png" % size)).convert("RGBA")
             for size in (48, 64, 128, 256)}
    pictures = dict(drawn)
    for size in (16, 24, 32):
        pictures[size] = drawn[64].resize((size, size), Image.LANCZOS)
    sizes = sorted(pictures)
    largest = pictures[sizes[-1]]
    largest.save(out, format="ICO", sizes=[(s, s) for s in sizes],
                 append_images=[pictures[s] for s in sizes[:-1]])


if __name__ == "__main__":
    main()
