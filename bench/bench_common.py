"""Helpers shared by the figure scripts in bench/."""

import subprocess
import sys

from PIL import Image, ImageDraw


def run(args):
    """Runs a command and returns its output; ends the script with its error when it fails."""
    r = subprocess.run(args, capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit(f"{' '.join(args)} failed ({r.returncode}): {r.stderr.strip()}")
    return r.stdout


def checkerboard(size, cell):
    """A light grey and white checkerboard: the ground transparent pixels are shown on."""
    board = Image.new("RGBA", size, (255, 255, 255, 255))
    d = ImageDraw.Draw(board)
    for y in range(0, size[1], cell):
        for x in range(0, size[0], cell):
            if (x // cell + y // cell) % 2:
                d.rectangle((x, y, x + cell - 1, y + cell - 1), fill=(214, 214, 214, 255))
    return board
