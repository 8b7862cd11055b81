"""Peer row of bench/run_cli_bench.sh: converts every file given into an icon of 64, 48, 32,
24 and 16 pixels with Pillow, one file after the other in this one Python process.

Each source is made RGBA first so that the entries are 32-bit like tessora-cli's `-d 32`
(Pillow would otherwise resize palette pictures with nearest neighbour). The entries are
written as bitmaps where this Pillow can (its ICO writer's `bitmap_format="bmp"`), else as
PNG, which is said on standard error. Pillow resizes each size from the source with its
Lanczos filter, keeps the aspect ratio and skips sizes larger than the source.
Usage: /usr/bin/python3 pillow_ico.py OUT_DIR FILE...
"""
import inspect
import os
import sys

from PIL import Image, IcoImagePlugin

SIZES = [(64, 64), (48, 48), (32, 32), (24, 24), (16, 16)]


def main():
    out_dir, files = sys.argv[1], sys.argv[2:]
    bitmap = "bitmap_format" in inspect.getsource(IcoImagePlugin._save)
    if not bitmap:
        print(f"Pillow {Image.__version__} cannot write bitmap icon entries: PNG entries", file=sys.stderr)
    options = {"bitmap_format": "bmp"} if bitmap else {}
    for path in files:
        name = os.path.splitext(os.path.basename(path))[0] + ".ico"
        with Image.open(path) as im:
            im.convert("RGBA").save(os.path.join(out_dir, name), sizes=SIZES, **options)


if __name__ == "__main__":
    main()
