#!/usr/bin/python3
"""Picture quality of small icons against the exact area average, beside ImageMagick and Pillow.

Sources, all made here and square (so no converter has to fit an aspect ratio):
  logo        1024x1024 RGBA PNG: an SVG logo (soft radial glow, half-transparent fill, thin
              strokes, diagonal edges) rasterised once with rsvg-convert
  photo       1000x1000 opaque PNG, ImageMagick's seeded plasma fractal (busy like a photo,
              no JPEG loss; 1000 is no multiple of any icon side)
  logo-svg    the same SVG: tessora-cli renders it at each size, while ImageMagick and Pillow
              get the 1024 px PNG above (a raster for both, for fairness)
  icon48      48x48 RGBA with soft alpha, made in numpy: its 48 px image must come out exact

Icons of 48, 32, 24 and 16 px come from tessora-cli with default options (only -s and -d,
so the defaults speak), tessora-cli -f lanczos3, ImageMagick (icon:auto-resize) and Pillow
(its ICO writer's defaults). Every image is read back with Pillow as RGBA.

Reference: the exact area average of the source in linear light with premultiplied alpha:
sRGB is linearised and multiplied by alpha, every output pixel averages its exact footprint
with fractional area weights, then colour is divided by alpha, re-encoded to sRGB and rounded
to 8 bits. For logo-svg the reference is taken from a 4096 px rendering, nearer the drawing.

Figures per image: alpha MAE (0-255); colour MAE: mean absolute error of the image laid over
white in sRGB against the reference laid over white the same way (0-255, the main figure);
SSIM of the over-white luminance (7x7 Gaussian window, sigma 1.5, K1 0.01, K2 0.03).
Also writes OUT/quality-side-by-side.png: per source, the 24 and 16 px images of the
reference and of every converter, enlarged 8x over a checkerboard.

usage: quality_figures.py [TESSORA_CLI] [OUT_DIR]   (defaults: build/bin/tessora-cli, build/quality)
"""

import os
import shutil
import sys

import numpy as np
from numpy.lib.stride_tricks import sliding_window_view
from PIL import Image, ImageDraw

from bench_common import checkerboard, run

CLI = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bin/tessora-cli")
OUT = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else "build/quality")
CONVERT = "/usr/bin/convert"
SIZES = [48, 32, 24, 16]
METHODS = ["tessora", "tessora lanczos3", "ImageMagick", "Pillow"]
# Our own variants beside the default, each with the options it adds; "tessora linear" only
# where the CLI has --linear (older builds lack it).
VARIANTS = [("tessora", []), ("tessora lanczos3", ["-f", "lanczos3"])]
ZOOM = 8

LOGO = """<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100" viewBox="0 0 100 100">
  <defs>
    <radialGradient id="glow" cx="50" cy="50" r="48" gradientUnits="userSpaceOnUse">
      <stop offset="0" stop-color="#ffd24a" stop-opacity="0.95"/>
      <stop offset="0.6" stop-color="#ffb020" stop-opacity="0.5"/>
      <stop offset="1" stop-color="#ff9000" stop-opacity="0"/>
    </radialGradient>
  </defs>
  <circle cx="50" cy="50" r="48" fill="url(#glow)"/>
  <rect x="18.5" y="18.5" width="63" height="63" rx="10" fill="#ffffff" fill-opacity="0.55"
        stroke="#1a3a8a" stroke-width="3.3"/>
  <path d="M50 24 L74.5 70.5 L25.5 70.5 Z" fill="#e8711a"/>
  <path d="M9 91 L91 9" stroke="#222222" stroke-width="1.3"/>
  <path d="M31 88 L69 88 M35 92.6 L65 92.6" stroke="#1a3a8a" stroke-width="1.1"/>
  <circle cx="50" cy="55" r="7" fill="none" stroke="#ffffff" stroke-width="1.6"/>
  <circle cx="82" cy="82" r="4.2" fill="#c0102a"/>
</svg>
"""


# --- sources ---------------------------------------------------------------------------------

def icon48(path):
    """48x48 RGBA: a disc with a soft rim over a hard-edged square, a half-transparent band."""
    y, x = np.mgrid[0:48, 0:48].astype(np.float64)
    rgba = np.zeros((48, 48, 4))
    square = (x >= 6) & (x < 30) & (y >= 8) & (y < 34)
    rgba[square] = [30, 90, 200, 255]
    r = np.hypot(x - 29.5, y - 25.5)
    disc = np.clip((17.0 - r) / 3.0, 0, 1)  # alpha ramp over three pixels
    colour = np.stack([220 - 3 * x, 60 + 3 * y, 40 + 2 * x + y], axis=-1)
    a = disc * 255
    keep = rgba[..., 3:4] * (1 - disc[..., None])
    rgba[..., 3] = a + rgba[..., 3] * (1 - disc)
    rgba[..., :3] = np.where(rgba[..., 3:4] > 0, (colour * a[..., None] + rgba[..., :3] * keep)
                             / np.maximum(rgba[..., 3:4], 1e-9), 0)
    band = (y >= 38) & (y < 44)
    rgba[band] = np.stack([x[band] * 5, np.full(band.sum(), 200.0), 255 - x[band] * 5,
                           40 + x[band] * 4], axis=-1)
    Image.fromarray(np.clip(np.rint(rgba), 0, 255).astype(np.uint8), "RGBA").save(path)


def make_sources(src):
    rsvg = shutil.which("rsvg-convert")
    if not rsvg:
        sys.exit("rsvg-convert (librsvg2-bin) is needed to rasterise the logo")
    svg = os.path.join(src, "logo-svg.svg")
    with open(svg, "w") as f:
        f.write(LOGO)
    logo = os.path.join(src, "logo.png")
    run([rsvg, "-w", "1024", "-h", "1024", "-o", logo, svg])
    raster_of_svg = os.path.join(src, "logo-svg.png")
    shutil.copyfile(logo, raster_of_svg)
    fine = os.path.join(src, "logo-svg-4096.png")
    run([rsvg, "-w", "4096", "-h", "4096", "-o", fine, svg])
    photo = os.path.join(src, "photo.png")
    run([CONVERT, "-seed", "4242", "-size", "1000x1000", "plasma:fractal", "-blur", "0x0.7",
         "-depth", "8", "PNG24:" + photo])
    small = os.path.join(src, "icon48.png")
    icon48(small)
    # name: (file tessora converts, raster the peers convert, raster the reference averages)
    return {
        "logo": (logo, logo, logo),
        "photo": (photo, photo, photo),
        "logo-svg": (svg, raster_of_svg, fine),
        "icon48": (small, small, small),
    }


# --- reference ---------------------------------------------------------------------------------

def to_linear(c):
    c = c / 255.0
    return np.where(c <= 0.04045, c / 12.92, ((c + 0.055) / 1.055) ** 2.4)


def to_srgb(l):
    l = np.clip(l, 0, 1)
    return 255.0 * np.where(l <= 0.0031308, l * 12.92, 1.055 * l ** (1 / 2.4) - 0.055)


def area_weights(src_side, out_side):
    """Row i: the share of each source pixel in output pixel i's footprint (rows sum to 1)."""
    edges = np.arange(out_side + 1) * (src_side / out_side)
    lo, hi = edges[:-1, None], edges[1:, None]
    j = np.arange(src_side)[None, :]
    overlap = np.clip(np.minimum(hi, j + 1) - np.maximum(lo, j), 0, None)
    return overlap / (src_side / out_side)


def reference(path, side):
    rgba = np.asarray(Image.open(path).convert("RGBA"), dtype=np.float64)
    h, w = rgba.shape[:2]
    assert h == w, "sources are square"
    wy, wx = area_weights(h, side), area_weights(w, side)
    alpha = rgba[..., 3] / 255.0
    out_alpha = wy @ alpha @ wx.T
    out = np.zeros((side, side, 4))
    for c in range(3):
        premul = wy @ (to_linear(rgba[..., c]) * alpha) @ wx.T
        lin = np.divide(premul, out_alpha, out=np.zeros_like(premul), where=out_alpha > 0)
        out[..., c] = to_srgb(lin)
    out[..., 3] = out_alpha * 255.0
    return np.clip(np.rint(out), 0, 255).astype(np.uint8)


# --- conversions -------------------------------------------------------------------------------

def convert_all(sources, icons):
    """Returns {(source, method): ico path}."""
    result = {}
    sizes = ",".join(str(s) for s in SIZES)
    for method, extra in VARIANTS:
        out = os.path.join(icons, method.replace(" ", "-"))
        run([CLI, "convert", "-s", sizes, "-d", "32", *extra, "-o", out] + [s[0] for s in sources.values()])
        for name, (own, _, _) in sources.items():
            result[(name, method)] = os.path.join(out, os.path.splitext(os.path.basename(own))[0] + ".ico")
    for name, (_, raster, _) in sources.items():
        for method in ("ImageMagick", "Pillow"):
            out = os.path.join(icons, method)
            os.makedirs(out, exist_ok=True)
            ico = os.path.join(out, name + ".ico")
            if method == "ImageMagick":
                run([CONVERT, raster, "-define", f"icon:auto-resize={sizes}", ico])
            else:
                with Image.open(raster) as im:
                    im.save(ico, sizes=[(s, s) for s in SIZES])
            result[(name, method)] = ico
    return result


def read_image(ico, side):
    with Image.open(ico) as im:
        if (side, side) not in im.info.get("sizes", set()):
            sys.exit(f"{ico} holds no {side}x{side} image")
        return np.asarray(im.ico.getimage((side, side)).convert("RGBA"))


# --- figures -----------------------------------------------------------------------------------

def over_white(rgba):
    a = rgba[..., 3:4].astype(np.float64) / 255.0
    return rgba[..., :3].astype(np.float64) * a + 255.0 * (1 - a)


def luminance(rgb):
    return rgb @ np.array([0.2126, 0.7152, 0.0722])


def ssim(x, y):
    g = np.exp(-((np.arange(7) - 3) ** 2) / (2 * 1.5 ** 2))
    kernel = np.outer(g, g) / np.outer(g, g).sum()

    def filt(img):
        return np.einsum("ijkl,kl->ij", sliding_window_view(img, (7, 7)), kernel)

    c1, c2 = (0.01 * 255) ** 2, (0.03 * 255) ** 2
    mx, my = filt(x), filt(y)
    vx, vy, cxy = filt(x * x) - mx * mx, filt(y * y) - my * my, filt(x * y) - mx * my
    s = ((2 * mx * my + c1) * (2 * cxy + c2)) / ((mx * mx + my * my + c1) * (vx + vy + c2))
    return float(s.mean())


def figures(image, ref):
    alpha_mae = float(np.abs(image[..., 3].astype(np.float64) - ref[..., 3]).mean())
    a, b = over_white(image), over_white(ref)
    return alpha_mae, float(np.abs(a - b).mean()), ssim(luminance(a), luminance(b))


# --- picture -----------------------------------------------------------------------------------

def side_by_side(names, images, refs, path):
    columns = ["reference"] + METHODS
    pad, label_h, name_w = 12, 16, 70
    tiles = [(side, col) for side in (24, 16) for col in columns]
    width = name_w + sum(side * ZOOM + pad for side, _ in tiles) + pad
    row_h = label_h + 24 * ZOOM + pad
    sheet = Image.new("RGBA", (width, pad + len(names) * row_h), (255, 255, 255, 255))
    d = ImageDraw.Draw(sheet)
    for r, name in enumerate(names):
        top = pad + r * row_h
        d.text((6, top + label_h + 4), name, fill=(0, 0, 0, 255))
        left = name_w
        for side, col in tiles:
            pixels = refs[(name, side)] if col == "reference" else images[(name, col, side)]
            big = Image.fromarray(pixels, "RGBA").resize((side * ZOOM,) * 2, Image.NEAREST)
            tile = checkerboard(big.size, ZOOM)
            tile.alpha_composite(big)
            sheet.paste(tile, (left, top + label_h))
            d.text((left, top + 2), f"{col} {side}", fill=(0, 0, 0, 255))
            left += side * ZOOM + pad
    sheet.convert("RGB").save(path)


# --- main --------------------------------------------------------------------------------------

def main():
    if not os.path.exists(CLI):
        sys.exit(f"tessora-cli not found: {CLI}")
    if "--linear" in run([CLI, "--help"]):
        VARIANTS.append(("tessora linear", ["--linear"]))
        METHODS.insert(2, "tessora linear")
    shutil.rmtree(OUT, ignore_errors=True)
    src, icons = os.path.join(OUT, "src"), os.path.join(OUT, "icons")
    os.makedirs(src)
    sources = make_sources(src)
    icos = convert_all(sources, icons)

    names = list(sources)
    refs, images, table = {}, {}, {}
    for name in names:
        for side in SIZES:
            refs[(name, side)] = reference(sources[name][2], side)
            for method in METHODS:
                images[(name, method, side)] = read_image(icos[(name, method)], side)
                table[(name, side, method)] = figures(images[(name, method, side)], refs[(name, side)])

    print("Each cell: alpha MAE / colour-over-white MAE (0-255, lower is better) / SSIM of the over-white")
    print("luminance (1 is best), against the exact linear-light premultiplied area average.")
    print("tessora: default options (-s 48,32,24,16 -d 32 only). logo-svg: tessora renders the SVG,")
    print("the peers get its 1024 px raster; its reference comes from a 4096 px rendering.\n")
    width = 21
    print(f"{'source':<9} {'px':>3} " + " ".join(f"{m:>{width}}" for m in METHODS))
    for name in names:
        for side in SIZES:
            cells = [f"{a:5.2f}/{c:5.2f}/{s:.3f}" for a, c, s in (table[(name, side, m)] for m in METHODS)]
            print(f"{name:<9} {side:>3} " + " ".join(f"{c:>{width}}" for c in cells))

    # Goals.
    def peers_best(name, side, k):
        return min(table[(name, side, "ImageMagick")][k], table[(name, side, "Pillow")][k])

    def over_at(misses):
        if not misses:
            return ""
        more = f" and {len(misses) - 6} more" if len(misses) > 6 else ""
        return f"; {len(misses)} over: {', '.join(misses[:6])}{more}"

    print()
    for k, label in ((1, "colour MAE"), (0, "alpha MAE")):
        misses, worst = [], 0.0
        for name in names:
            for side in SIZES:
                mine, best = table[(name, side, "tessora")][k], peers_best(name, side, k)
                if best > 0:
                    worst = max(worst, mine / best)
                if mine > 1.2 * best + 1e-9:
                    misses.append(f"{name} {side} ({mine:.2f} vs {best:.2f})")
        print(f"goal: tessora default {label} <= 1.2x the better peer's everywhere: "
              f"{'met' if not misses else 'NOT met'} (worst {worst:.2f}x where a peer errs)"
              + over_at(misses))
    misses = [f"{n} {s} ({table[(n, s, 'tessora lanczos3')][1]:.2f} vs {table[(n, s, 'Pillow')][1]:.2f})"
              for n in names for s in SIZES
              if table[(n, s, "tessora lanczos3")][1] > table[(n, s, "Pillow")][1] + 1e-9]
    print(f"goal: tessora lanczos3 colour MAE <= Pillow's everywhere: {'met' if not misses else 'NOT met'}"
          + over_at(misses))
    mine, source = images[("icon48", "tessora", 48)], refs[("icon48", 48)]
    visible = source[..., 3] > 0
    exact = np.array_equal(mine[..., 3], source[..., 3]) and np.array_equal(mine[visible], source[visible])
    differ = int((np.any(mine != source, axis=-1) & (visible | (mine[..., 3] > 0))).sum())
    print(f"goal: 48 px from the 48 px source exact (RGBA wherever visible): "
          f"{'met' if exact else f'NOT met ({differ} of 2304 pixels differ)'}")

    picture = os.path.join(OUT, "quality-side-by-side.png")
    side_by_side(names, images, refs, picture)
    print(f"picture: {picture}")


if __name__ == "__main__":
    main()
