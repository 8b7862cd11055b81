#!/usr/bin/python3
"""Small icons from a drawing: rendered per size against resampled from a large raster.

Makes an SVG logo (thin strokes, diagonal edges), rasterises it once at 1024x1024 PNG with
rsvg-convert, and converts both files with tessora-cli into icons of 256, 64, 48, 32, 24 and
16 pixels (32 bits, the source's soft alpha). Then, for the 16 and 24 pixel images of both
routes, prints an edge-contrast figure, writes a side-by-side picture enlarged with nearest
neighbour (OUT/side-by-side.png), and prints the conversion time per file of both routes.

Edge contrast: the image is laid over white and turned into luminance; of all horizontal
and vertical neighbour differences, the mean of the largest tenth (the edges). A blurred edge
spreads one step over several pixel pairs, so its largest steps are smaller.

usage: svg_figures.py [TESSORA_CLI] [OUT_DIR] [RUNS]
  defaults: build/bin/tessora-cli, build/svg-figures, 20 files per timed run
"""

import os
import re
import shutil
import sys
import time

from PIL import Image, ImageDraw

from bench_common import checkerboard, run

CLI = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bin/tessora-cli")
OUT = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build/svg-figures")
RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 20
SIZES = "256,64,48,32,24,16"
OPTIONS = ["-s", SIZES, "-d", "32", "-t", "asis", "--soft-alpha", "-q"]
ZOOM = 12

LOGO = """<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
  <rect x="10" y="10" width="44" height="44" rx="3" transform="rotate(45 32 32)"
        fill="none" stroke="#1a3a8a" stroke-width="2.5"/>
  <path d="M32 14 L48 44 L16 44 Z" fill="#e8711a"/>
  <path d="M8 56 L56 8" stroke="#222222" stroke-width="1.5"/>
  <path d="M20 52 L44 52 M22 56 L42 56" stroke="#1a3a8a" stroke-width="1.2"/>
  <circle cx="32" cy="33" r="6" fill="none" stroke="#ffffff" stroke-width="1.5"/>
</svg>
"""


def convert(sources, out_dir):
    shutil.rmtree(out_dir, ignore_errors=True)
    run([CLI, "convert", "-o", out_dir] + OPTIONS + sources)


def image_of_size(ico, side, scratch):
    """The image of the given side from ico, as RGBA, read back through our analyzer."""
    report = run([CLI, "analyze", ico])
    blocks = re.split(r"\[Icon #\d+ DirEntry\]", report)[1:]
    for n, block in enumerate(blocks):
        width = int(re.search(r"Width\s*:\s*(\d+)", block).group(1)) or 256
        if width == side:
            run([CLI, "analyze", ico, "--image", str(n), "--out", scratch])
            stem = os.path.splitext(os.path.basename(ico))[0]
            return Image.open(os.path.join(scratch, f"{stem}-{n}.png")).convert("RGBA")
    sys.exit(f"{ico} holds no {side}x{side} image")


def over_white(image):
    white = Image.new("RGBA", image.size, (255, 255, 255, 255))
    return Image.alpha_composite(white, image).convert("RGB")


def edge_contrast(image):
    grey = over_white(image).convert("L")
    w, h = grey.size
    p = grey.load()
    steps = [abs(p[x + 1, y] - p[x, y]) for y in range(h) for x in range(w - 1)]
    steps += [abs(p[x, y + 1] - p[x, y]) for y in range(h - 1) for x in range(w)]
    steps.sort(reverse=True)
    top = steps[: max(1, len(steps) // 10)]
    return sum(top) / len(top)


def time_per_file(source, scratch):
    """Seconds per file of one tessora-cli run over RUNS copies of source (best of 3)."""
    copies = os.path.join(scratch, "copies")
    shutil.rmtree(copies, ignore_errors=True)
    os.makedirs(copies)
    ext = os.path.splitext(source)[1]
    files = []
    for i in range(RUNS):
        f = os.path.join(copies, f"copy{i:03d}{ext}")
        shutil.copyfile(source, f)
        files.append(f)
    best = None
    for _ in range(3):
        start = time.perf_counter()
        convert(files, os.path.join(scratch, "timed"))
        elapsed = (time.perf_counter() - start) / RUNS
        best = elapsed if best is None else min(best, elapsed)
    return best


def side_by_side(images, path):
    """images: {(route, side): RGBA}; one row per side, one column per route."""
    routes = ["SVG (rendered per size)", "1024 PNG (resampled)"]
    sides = [24, 16]
    cell = max(sides) * ZOOM
    pad, label_h = 16, 22
    width = pad + len(routes) * (cell + pad)
    height = label_h + pad + sum(side * ZOOM + label_h + pad for side in sides)
    sheet = Image.new("RGBA", (width, height), (255, 255, 255, 255))
    d = ImageDraw.Draw(sheet)
    for c, route in enumerate(routes):
        d.text((pad + c * (cell + pad), 6), route, fill=(0, 0, 0, 255))
    top = label_h + pad
    for side in sides:
        for c, route in enumerate(routes):
            left = pad + c * (cell + pad)
            image = images[(route, side)]
            big = image.resize((side * ZOOM, side * ZOOM), Image.NEAREST)
            tile = checkerboard(big.size, ZOOM // 2)
            tile.alpha_composite(big)
            sheet.paste(tile, (left, top))
            d.text((left, top + side * ZOOM + 4), f"{side}x{side}, edge contrast {edge_contrast(image):.1f}",
                   fill=(0, 0, 0, 255))
        top += side * ZOOM + label_h + pad
    sheet.convert("RGB").save(path)


def main():
    if not os.path.exists(CLI):
        sys.exit(f"tessora-cli not found: {CLI}")
    rsvg = shutil.which("rsvg-convert")
    if not rsvg:
        sys.exit("rsvg-convert (librsvg2-bin) is needed to rasterise the logo")
    shutil.rmtree(OUT, ignore_errors=True)
    src = os.path.join(OUT, "src")
    os.makedirs(src)
    svg = os.path.join(src, "logo.svg")
    with open(svg, "w") as f:
        f.write(LOGO)
    png = os.path.join(src, "logo1024.png")
    run([rsvg, "-w", "1024", "-h", "1024", "-o", png, svg])

    routes = {"SVG (rendered per size)": svg, "1024 PNG (resampled)": png}
    images = {}
    scratch = os.path.join(OUT, "scratch")
    for route, source in routes.items():
        out = os.path.join(OUT, "icons")
        convert([source], out)
        ico = os.path.join(out, os.path.splitext(os.path.basename(source))[0] + ".ico")
        shutil.copyfile(ico, os.path.join(OUT, os.path.basename(ico)))
        for side in (24, 16):
            os.makedirs(scratch, exist_ok=True)
            images[(route, side)] = image_of_size(ico, side, scratch)
            images[(route, side)].resize((side * ZOOM,) * 2, Image.NEAREST).save(
                os.path.join(OUT, f"{os.path.splitext(os.path.basename(source))[0]}-{side}-x{ZOOM}.png"))
    picture = os.path.join(OUT, "side-by-side.png")
    side_by_side(images, picture)

    print(f"sizes {SIZES}, 32 bits, soft alpha; edge contrast = mean of the largest tenth of "
          "neighbour luminance steps over white (0-255)")
    print(f"{'route':<26} {'16 px':>7} {'24 px':>7} {'ms per file':>12}")
    for route, source in routes.items():
        per_file = time_per_file(source, scratch)
        print(f"{route:<26} {edge_contrast(images[(route, 16)]):>7.1f} {edge_contrast(images[(route, 24)]):>7.1f} "
              f"{per_file * 1000:>12.1f}")
    print(f"picture: {picture}")
    shutil.rmtree(scratch, ignore_errors=True)
    shutil.rmtree(os.path.join(OUT, "icons"), ignore_errors=True)


if __name__ == "__main__":
    main()
