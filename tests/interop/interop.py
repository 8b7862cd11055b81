#!/usr/bin/python3
"""Opens icons written by tessora-cli in every icon reader installed on this machine.

Writes icons over a small, varied set of sources and settings, then reads each file with
Pillow, ImageMagick, icotool, Qt's image reader and gdk-pixbuf, and checks against our own
analyzer: the number and sizes of images, transparency against the AND mask, and colours
against our decoding. Prints a table per reader; known faults of the readers themselves are
counted apart, with their reason. Exit status 1 when any mismatch is ours.

usage: interop.py BIN_DIR [WORK_DIR]
"""

import os
import re
import shutil
import subprocess
import sys
import warnings
from collections import defaultdict

from PIL import Image, ImageDraw

BIN = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bin")
WORK = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(BIN, "..", "interop"))
CLI = os.path.join(BIN, "tessora-cli")
QT_READER = os.path.join(BIN, "interop_qt_read_ico")


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


# ---------------------------------------------------------------- sources and settings

def make_sources(folder):
    os.makedirs(folder, exist_ok=True)
    photo = Image.new("RGB", (97, 61))
    for y in range(61):
        for x in range(97):
            photo.putpixel((x, y), (x * 255 // 96, y * 255 // 60, (x * y) % 256))
    ImageDraw.Draw(photo).ellipse((20, 10, 70, 50), fill=(250, 200, 10))
    photo.save(os.path.join(folder, "photo.png"))

    # A soft-edged red disc whose hidden colour is blue: hidden colours must not bleed.
    disc = Image.new("RGBA", (256, 256), (0, 0, 255, 0))
    ImageDraw.Draw(disc).ellipse((16, 16, 240, 240), fill=(220, 20, 20, 255))
    disc = disc.resize((64, 64), Image.LANCZOS)
    disc.save(os.path.join(folder, "disc.png"))

    pal = Image.new("P", (50, 40), 0)
    pal.putpalette([255, 0, 255, 10, 120, 200, 240, 240, 40] + [0] * (256 * 3 - 9))
    d = ImageDraw.Draw(pal)
    d.rectangle((5, 5, 44, 34), fill=1)
    d.ellipse((15, 10, 35, 30), fill=2)
    pal.save(os.path.join(folder, "pal.gif"), transparency=0)

    Image.new("RGB", (1, 1), (30, 160, 90)).save(os.path.join(folder, "tiny.png"))
    odd = Image.new("RGB", (37, 23))
    for y in range(23):
        for x in range(37):
            odd.putpixel((x, y), ((x * 7) % 256, (y * 11) % 256, 128))
    odd.save(os.path.join(folder, "odd.bmp"))
    gray = Image.new("L", (30, 30))
    for y in range(30):
        for x in range(30):
            gray.putpixel((x, y), (x + y) * 4)
    gray.save(os.path.join(folder, "gray.png"))


def settings():
    helptext = run([CLI, "--help"]).stdout + run([CLI, "convert", "--help"]).stdout
    sets = {
        "default": [],
        "depths": ["-s", "48,16", "-d", "1,4,8,24,32", "-t", "lefttop"],
        "padding": ["-s", "37x23,22x22,23x23,21x21", "-d", "1,4,8,24,32", "-t", "asis"],
        "gray": ["-s", "asis,32", "-d", "gray,8", "-t", "asis"],
        "corner": ["-s", "32", "-d", "32", "-t", "lefttop"],
        # Sizes out of order, so that which image Windows picks depends on the order.
        "order": ["-s", "16,48,24,64,32,20", "-d", "4,32", "-t", "asis"],
    }
    if "--cursor" in helptext:
        sets["cursor"] = ["-s", "48,32,16", "-d", "32,8,1", "-t", "asis", "--cursor", "--hotspot", "5,9"]
        sets["cursor-centre"] = ["-s", "64,32", "-d", "32", "--cursor", "--no-one-file"]
    if "--icns" in helptext:
        sets["icns"] = ["-s", "32", "-d", "32", "-t", "asis", "--icns"]
    if "--soft-alpha" in helptext:
        sets["soft"] = ["-s", "48,32,16", "-d", "32,8", "-t", "asis", "--soft-alpha"]
    if re.search(r"\b256\b", helptext):
        # Every depth of the 256x256 entry, as a bitmap and as a PNG stream.
        sets["big"] = ["-s", "256,32", "-d", "32,24,8,4,1,gray", "-t", "asis"]
        if "--png256" in helptext:
            sets["big-png"] = sets["big"] + ["--png256"]
            sets["png-only"] = ["-s", "256", "-d", "32,8", "-t", "asis", "--png256"]
    return sets


# ---------------------------------------------------------------- our own view of a file

class Entry:
    def __init__(self, width, height, bits, offset):
        self.width, self.height, self.bits, self.offset = width, height, bits, offset
        self.png = False  # stored as a PNG stream
        self.rgba = None  # our decoding, alpha 0 where the mask is set for < 32 bits
        self.mask = None  # list of 0/1 per pixel, 1 = transparent


def analyze(ico, scratch):
    out = run([CLI, "analyze", ico]).stdout
    entries = []
    for block in re.split(r"\[Icon #\d+ DirEntry\]", out)[1:]:
        w = int(re.search(r"Width\s*:\s*(\d+)", block).group(1)) or 256
        h = int(re.search(r"Height\s*:\s*(\d+)", block).group(1)) or 256
        bits = int(re.search(r"Bit Count\s*:\s*(\d+)", block).group(1))
        offset = int(re.search(r"Image OffSet\s*:\s*(\d+)", block).group(1))
        entries.append(Entry(w, h, bits, offset))
        entries[-1].png = re.search(r"\[Icon #\d+ PNG\]", block) is not None
    for i, e in enumerate(entries):
        run([CLI, "analyze", ico, "--image", str(i), "--out", scratch])
        stem = os.path.splitext(os.path.basename(ico))[0]
        colour = Image.open(os.path.join(scratch, f"{stem}-{i}.png")).convert("RGBA")
        mask = Image.open(os.path.join(scratch, f"{stem}-{i}-mask.png")).convert("L")
        e.mask = [1 if v >= 128 else 0 for v in mask.getdata()]
        pixels = list(colour.getdata())
        if e.bits < 32:
            pixels = [(r, g, b, 0 if m else 255) for (r, g, b, _), m in zip(pixels, e.mask)]
        e.rgba = pixels
        e.width, e.height = colour.size
    return entries


def compare(entry, image):
    """Returns (transparency mismatches, colour mismatches) of a reader's RGBA image."""
    if image.size != (entry.width, entry.height):
        return None
    transparency = colour = 0
    for ours, theirs, m in zip(entry.rgba, image.convert("RGBA").getdata(), entry.mask):
        if m and ours[3] == 0:
            transparency += theirs[3] != 0
        elif theirs[3] == 0 and ours[3] != 0:
            transparency += 1
        elif ours[3] == 255 and theirs[3] == 255:
            colour += max(abs(a - b) for a, b in zip(ours[:3], theirs[:3])) > 1
        else:  # soft alpha: readers may premultiply, allow their rounding
            colour += abs(ours[3] - theirs[3]) > 1
    return transparency, colour


# ---------------------------------------------------------------- readers

def padding24(width):
    return (4 - (width * 3) % 4) % 4


KNOWN = {
    "qt-mask": "Qt 6.4 ignores the AND mask of 24-bit entries (icotool's own 24-bit icons show the same)",
    "icotool-pad": "icotool 0.32 misreads 24-bit rows that end in 1 or 2 padding bytes",
    "gdk-last": "gdk-pixbuf shows the last of several same-size entries with 8 or more bits",
    "wine-png": "Wine 8.0 swaps red and blue of RGB and palette PNG entries without alpha or tRNS, "
                "and ignores tRNS in RGB ones",
    "gdk-png": "gdk-pixbuf 2.42 skips PNG-coded entries, and refuses a file that holds only those",
}


def read_pillow(ico, scratch):
    """Pillow sorts its entries; they are put back in file order by their offsets."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        im = Image.open(ico)
        order = sorted(range(len(im.ico.entry)), key=lambda i: im.ico.entry[i]["offset"])
        images = [im.ico.frame(i) for i in order]
    return images, [str(w.message) for w in caught]


def read_imagemagick(ico, scratch):
    r = run(["/usr/bin/convert", ico, "-define", "png:color-type=6", os.path.join(scratch, "im-%d.png")])
    files = sorted((f for f in os.listdir(scratch) if f.startswith("im-")), key=lambda f: int(f[3:-4]))
    if r.returncode != 0 and not files:
        raise RuntimeError(r.stderr.strip())
    return [Image.open(os.path.join(scratch, f)).convert("RGBA") for f in files], [
        line for line in r.stderr.splitlines() if line.strip()]


def read_icotool(ico, scratch):
    """All images are extracted in one run: icotool 0.32 gives the first PNG-coded entry for
    any --index that names a PNG-coded one."""
    listing = run(["icotool", "-l", ico])
    if listing.returncode != 0:
        raise RuntimeError(listing.stderr.strip())
    count = len([line for line in listing.stdout.splitlines() if line.startswith("--icon")])
    msgs = [line for line in listing.stderr.splitlines() if line.strip()]
    out = os.path.join(scratch, "icotool")
    os.makedirs(out)
    r = run(["icotool", "-x", "-o", out, ico])
    msgs += [line for line in r.stderr.splitlines() if line.strip()]
    stem = os.path.splitext(os.path.basename(ico))[0]
    files = {int(m.group(1)): f for f in os.listdir(out) for m in [re.match(re.escape(stem) + r"_(\d+)_", f)] if m}
    images = [Image.open(os.path.join(out, files[i])).convert("RGBA") if i in files else None
              for i in range(1, count + 1)]
    return images, msgs


def read_qt(ico, scratch):
    r = run([QT_READER, ico, scratch], env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
    if r.returncode != 0:
        raise RuntimeError(r.stderr.strip())
    count = len(r.stdout.splitlines())
    return [Image.open(os.path.join(scratch, f"qt-{i}.png")).convert("RGBA") for i in range(count)], [
        line for line in r.stderr.splitlines() if line.strip()]


def read_gdk(ico, scratch):
    import gi
    gi.require_version("GdkPixbuf", "2.0")
    from gi.repository import GdkPixbuf
    pb = GdkPixbuf.Pixbuf.new_from_file(ico)
    if not pb.get_has_alpha():
        pb = pb.add_alpha(False, 0, 0, 0)
    data = pb.get_pixels()
    image = Image.frombuffer("RGBA", (pb.get_width(), pb.get_height()), data, "raw", "RGBA",
                             pb.get_rowstride(), 1)
    return [image.copy()], []


def wine_program(source="win_draw_ico.c"):
    """Builds a Windows probe once; None when mingw-w64 or Wine is missing."""
    wine = shutil.which("wine") or shutil.which("wine64") or shutil.which("/usr/lib/wine/wine64")
    gcc = shutil.which("x86_64-w64-mingw32-gcc")
    if not wine or not gcc:
        return None
    exe = os.path.join(WORK, os.path.splitext(source)[0] + ".exe")
    if not os.path.exists(exe):
        here = os.path.dirname(os.path.abspath(__file__))
        r = run([gcc, "-O1", "-o", exe, os.path.join(here, source), "-lgdi32", "-luser32"])
        if r.returncode != 0:
            print("cannot build the Windows probe:", r.stderr)
            return None
    return [wine, exe]


def wine_env():
    return dict(os.environ, WINEDEBUG="-all", WINEPREFIX=os.path.join(WORK, "wineprefix"), DISPLAY="")


def windows_api(files):
    """What the Windows API says of each file: {file: [lines]} and the display depth."""
    program = wine_program("win_icon_api.c")
    if not program:
        return None, None
    r = run(program + files, env=wine_env(), timeout=1200)
    said, current, depth = {}, None, None
    for line in r.stdout.splitlines():
        if line.startswith("DEPTH "):
            depth = int(line.split()[1])
        elif line.startswith("FILE "):
            current = said.setdefault(line[5:].strip(), [])
        elif current is not None:
            current.append(line)
    return said, depth


def our_picks(ico):
    """{(size, depth): entry} from tessora-cli analyze --pick."""
    out = run([CLI, "analyze", "--pick", ico]).stdout.splitlines()
    depths = [int(d) for d in re.findall(r"(\d+)-bit display", out[1])]
    picks = {}
    for line in out[2:]:
        size = int(line.split()[0])
        for depth, entry in zip(depths, re.findall(r"#(\d+)", line)):
            picks[(size, depth)] = int(entry)
    return picks


def our_hotspots(cur):
    """[(width, height, x, y)] of each entry, from tessora-cli analyze."""
    out = run([CLI, "analyze", cur]).stdout
    spots = []
    for block in re.split(r"\[Icon #\d+ DirEntry\]", out)[1:]:
        w = int(re.search(r"Width\s*:\s*(\d+)", block).group(1)) or 256
        h = int(re.search(r"Height\s*:\s*(\d+)", block).group(1)) or 256
        x, y = re.search(r"Hotspot\s*:\s*(\d+), (\d+)", block).groups()
        spots.append((w, h, int(x), int(y)))
    return spots


def check_cursors(cursors, details):
    """Cursor files read back by Pillow and icotool and, under Wine, by LoadCursorFromFile and
    CreateIconFromResourceEx (fIcon = FALSE): every reader must see our hotspots. Returns
    {reader: (files, entries checked, mismatches)}."""
    results = {}
    ours = {cur: our_hotspots(cur) for cur in cursors}
    checked = bad = 0
    for cur in cursors:
        with Image.open(cur) as im:
            checked += 1
            largest = max(ours[cur], key=lambda e: e[0] * e[1])
            if im.format != "CUR" or im.size != largest[:2]:
                bad += 1
                details.append(f"Pillow: {os.path.basename(cur)}: {im.format} {im.size}, want CUR {largest[:2]}")
    results["Pillow"] = (len(cursors), checked, bad)
    if shutil.which("icotool"):
        checked = bad = 0
        for cur in cursors:
            listed = re.findall(r"--width=(\d+) --height=(\d+) .*--hotspot-x=(\d+) --hotspot-y=(\d+)",
                                run(["icotool", "-l", cur]).stdout)
            got = [tuple(int(v) for v in e) for e in listed]
            checked += len(got)
            if got != ours[cur]:
                bad += 1
                details.append(f"icotool: {os.path.basename(cur)}: {got}, the analyzer {ours[cur]}")
        results["icotool"] = (len(cursors), checked, bad)
    said, _ = windows_api(cursors)
    if said is not None:
        checked = bad = 0
        for cur in cursors:
            lines = said.get(cur, [])
            for line in lines:
                parts = line.split()
                if parts[0] == "HOTSPOT":
                    checked += 1
                    i = int(parts[1])
                    if parts[2] == "FAILED" or tuple(int(v) for v in parts[2:6]) != ours[cur][i]:
                        bad += 1
                        details.append(f"Windows: {os.path.basename(cur)} #{i}: {' '.join(parts[2:])}, "
                                       f"the analyzer {ours[cur][i]}")
                elif parts[0] == "CURSOR":
                    # LoadCursorFromFile picks one entry for the system's cursor size: its
                    # hotspot must be one of the file's.
                    checked += 1
                    if parts[1] == "FAILED" or (int(parts[1]), int(parts[2])) not in [e[2:] for e in ours[cur]]:
                        bad += 1
                        details.append(f"Windows: {os.path.basename(cur)}: LoadCursorFromFile {' '.join(parts[1:])}")
        results["Windows/Wine"] = (len(cursors), checked, bad)
    return results


ICNS_TYPES = [("icp4", 16), ("ic11", 32), ("icp5", 32), ("ic12", 64), ("icp6", 64), ("ic07", 128),
              ("ic13", 256), ("ic08", 256), ("ic14", 512), ("ic09", 512), ("ic10", 1024)]


def check_icns(files, details):
    """macOS icons read back by Pillow (every type, RGBA, of its size) and, when installed, by
    libicns' icns2png (the elements listed; the types it decodes, ic09 and ic10, extracted and
    equal to Pillow's reading). Returns {reader: (files, images checked, mismatches)}."""
    from PIL import IcnsImagePlugin
    results = {}
    checked = bad = 0
    pillow = {}
    for f in files:
        with open(f, "rb") as stream:
            icns = IcnsImagePlugin.IcnsFile(stream)
            sizes = sorted(icns.itersizes())
            want = sorted({(s // 2, s // 2, 2) if code in ("ic11", "ic12", "ic13", "ic14", "ic10") else (s, s, 1)
                           for code, s in ICNS_TYPES})
            if sizes != want:
                bad += 1
                details.append(f"Pillow: {os.path.basename(f)}: sizes {sizes}")
                continue
            for size in sizes:
                im = icns.getimage(size)
                im.load()  # read now: the file closes after this loop
                checked += 1
                side = size[0] * size[2]
                pillow[(f, side)] = im
                if im.mode != "RGBA" or im.size != (side, side):
                    bad += 1
                    details.append(f"Pillow: {os.path.basename(f)} {size}: {im.mode} {im.size}")
    results["Pillow"] = (len(files), checked, bad)
    if shutil.which("icns2png"):
        checked = bad = 0
        for f in files:
            listed = re.findall(r"'(\w{4})'", run(["icns2png", "-l", f]).stdout)
            checked += 1
            if listed != [code for code, _ in ICNS_TYPES]:
                bad += 1
                details.append(f"icns2png: {os.path.basename(f)}: lists {listed}")
            out = os.path.join(WORK, "icns2png")
            shutil.rmtree(out, ignore_errors=True)
            os.makedirs(out)
            # It takes what it can decode: ic09 and ic10.
            run(["icns2png", "-x", "-o", out, f])
            for side in (512, 1024):
                found = [n for n in os.listdir(out) if n.endswith(f"_{side}x{side}x32.png")]
                checked += 1
                if not found or Image.open(os.path.join(out, found[0])).convert("RGBA").tobytes() != \
                        pillow[(f, side)].tobytes():
                    bad += 1
                    details.append(f"icns2png: {os.path.basename(f)} {side}: {found or 'not extracted'}")
        results["icns2png"] = (len(files), checked, bad)
    return results


def check_picks(icons, details):
    """The image LookupIconIdFromDirectoryEx picks against the analyzer's pick table, at the
    display depth Wine has. Returns (files, sizes compared, mismatches) or None without Wine."""
    said, depth = windows_api(icons)
    if said is None:
        return None
    compared = mismatched = 0
    for ico in icons:
        ours = our_picks(ico)
        for line in said.get(ico, []):
            _, size, entry = line.split()
            if (int(size), depth) not in ours:
                continue
            compared += 1
            if ours[(int(size), depth)] != int(entry):
                mismatched += 1
                details.append(f"Windows pick: {os.path.basename(ico)} at {size} px, {depth} bits: Windows #{entry}, "
                               f"the analyzer #{ours[(int(size), depth)]}")
    return len(icons), compared, mismatched, depth


WINE = None
WINE_DRAWN = {}


def draw_with_wine(icons):
    """Draws every icon in one Wine run; fills WINE_DRAWN with each file's output lines."""
    r = run(WINE + icons, env=wine_env(), timeout=1200)
    current = None
    for line in r.stdout.splitlines():
        if line.startswith("FILE "):
            current = WINE_DRAWN.setdefault(line[5:].strip(), [])
        elif current is not None:
            current.append(line)


def read_wine(ico, scratch):
    """Each image drawn by DrawIconEx over black and over white, as RGBA pairs."""
    if ico not in WINE_DRAWN:
        raise RuntimeError("not drawn by the Windows probe")
    images, current = [], None
    for line in WINE_DRAWN[ico]:
        if line.startswith("IMAGE"):
            parts = line.split()
            current = None if parts[2] == "FAILED" else (int(parts[2]), int(parts[3]), [])
            images.append(current)
        elif current is not None:
            current[2].extend(tuple(int(c, 16) for c in pair.split("/")) for pair in line.split())
    return images, []


def compare_windows(entry, drawn):
    """Transparent pixels must leave both backgrounds untouched; visible ones show our colour."""
    if drawn is None or (drawn[0], drawn[1]) != (entry.width, entry.height):
        return None
    transparency = colour = 0
    for ours, m, (over_black, over_white) in zip(entry.rgba, entry.mask, drawn[2]):
        if m and ours[3] == 0:  # a soft-alpha pixel under the mask is drawn by its alpha
            transparency += over_black != 0 or over_white != 0xFFFFFF
            continue
        a = ours[3] / 255.0
        for background, got in ((0, over_black), (255, over_white)):
            want = [round(c * a + background * (1 - a)) for c in ours[:3]]
            have = [(got >> 16) & 255, (got >> 8) & 255, got & 255]
            if max(abs(x - y) for x, y in zip(want, have)) > 2:
                colour += 1
                break
    return transparency, colour


READERS = [("Pillow", read_pillow, None), ("ImageMagick", read_imagemagick, "/usr/bin/convert"),
           ("icotool", read_icotool, "icotool"), ("Qt", read_qt, QT_READER)]


def gdk_available():
    try:
        import gi
        gi.require_version("GdkPixbuf", "2.0")
        from gi.repository import GdkPixbuf  # noqa: F401
        return True
    except Exception:
        return False


# ---------------------------------------------------------------- the check

def main():
    shutil.rmtree(WORK, ignore_errors=True)
    src = os.path.join(WORK, "src")
    make_sources(src)
    sources = sorted(os.path.join(src, f) for f in os.listdir(src))
    icons, cursors, macs = [], [], []
    for name, args in settings().items():
        out = os.path.join(WORK, "out", name)
        r = run([CLI, "convert", "-q", "-o", out] + args + sources)
        if r.returncode not in (0, 1):
            print(f"tessora-cli failed for setting {name}: {r.stderr}")
            return 1
        icons += sorted(os.path.join(out, f) for f in os.listdir(out) if f.endswith(".ico"))
        cursors += sorted(os.path.join(out, f) for f in os.listdir(out) if f.endswith(".cur"))
        macs += sorted(os.path.join(out, f) for f in os.listdir(out) if f.endswith(".icns"))

    readers = [(n, f) for n, f, tool in READERS if tool is None or shutil.which(tool) or os.path.exists(tool)]
    if gdk_available():
        readers.append(("gdk-pixbuf", read_gdk))
    global WINE
    WINE = wine_program()
    if WINE:
        draw_with_wine(icons)
        readers.append(("Windows/Wine", read_wine))
    stats = defaultdict(lambda: defaultdict(int))
    details = []
    for ico in icons:
        scratch = os.path.join(WORK, "scratch")
        shutil.rmtree(scratch, ignore_errors=True)
        os.makedirs(scratch)
        entries = analyze(ico, scratch)
        label = os.path.relpath(ico, os.path.join(WORK, "out"))
        for name, reader in readers:
            s = stats[name]
            s["files"] += 1
            rscratch = os.path.join(scratch, name)
            os.makedirs(rscratch)
            try:
                images, msgs = reader(ico, rscratch)
            except Exception as exc:  # a reader that cannot open the file at all
                if name == "gdk-pixbuf" and all(e.png for e in entries):
                    s["expected"] += 1
                    s["known:gdk-png"] += 1
                    continue
                s["failed"] += 1
                details.append(f"{name}: {label}: cannot open: {exc}")
                continue
            s["opened"] += 1
            s["warnings"] += len(msgs)
            details += [f"{name}: {label}: warning: {m}" for m in msgs]
            if name == "gdk-pixbuf":
                check_gdk(entries, images[0], label, s, details)
                continue
            if len(images) != len(entries):
                s["ours"] += 1
                details.append(f"{name}: {label}: {len(images)} images, the analyzer reads {len(entries)}")
                continue
            for i, (e, im) in enumerate(zip(entries, images)):
                s["images"] += 1
                if name == "Windows/Wine":
                    result = compare_windows(e, im)
                else:
                    result = compare(e, im) if im is not None else None
                if result is None:
                    s["ours"] += 1
                    details.append(f"{name}: {label} #{i}: not drawn as {e.width}x{e.height}")
                    continue
                transparency, colour = result
                if not transparency and not colour:
                    continue
                known = known_fault(name, e, transparency, colour)
                if name == "Windows/Wine" and wine_png_fault(e, im):
                    known = "wine-png"
                if known:
                    s["expected"] += 1
                    s["known:" + known] += 1
                else:
                    s["ours"] += 1
                    details.append(f"{name}: {label} #{i} ({e.width}x{e.height}x{e.bits}): "
                                   f"{transparency} transparency and {colour} colour mismatches")

    print(f"{'reader':<12} {'files':>5} {'opened':>6} {'images':>6} {'warnings':>8} {'ours':>5} {'expected':>8}")
    for name, _ in readers:
        s = stats[name]
        print(f"{name:<12} {s['files']:>5} {s['opened']:>6} {s['images']:>6} {s['warnings']:>8} "
              f"{s['ours']:>5} {s['expected']:>8}")
    print()
    for name, _ in readers:
        for key, count in stats[name].items():
            if key.startswith("known:"):
                print(f"expected, {name} x{count}: {KNOWN[key[6:]]}")
    picks = check_picks(icons, details) if WINE else None
    if picks:
        files, compared, mismatched, depth = picks
        print()
        print(f"Windows pick (LookupIconIdFromDirectoryEx, {depth}-bit display): {files} files, "
              f"{compared} sizes compared, {mismatched} differ from the analyzer's table")
    if details:
        print()
        print("\n".join(details[:200]))
    cursor_results = check_cursors(cursors, details) if cursors else {}
    if cursor_results:
        print()
        for name, (files, checked, bad) in cursor_results.items():
            print(f"cursors, {name}: {files} files, {checked} hotspots or images checked, {bad} differ")
    icns_results = check_icns(macs, details) if macs else {}
    if icns_results:
        print()
        for name, (files, checked, bad) in icns_results.items():
            print(f"macOS icons, {name}: {files} files, {checked} images or listings checked, {bad} differ")
        if "icns2png" in icns_results:
            print("expected: libicns 0.8.1 lists every type but decodes only ic09 and ic10 (not icp4 to ic08, "
                  "ic11 to ic14)")
    failed = (picks is not None and picks[2] > 0) or any(r[2] for r in cursor_results.values()) or \
        any(r[2] for r in icns_results.values())
    return 1 if failed or any(stats[n]["ours"] or stats[n]["failed"] for n, _ in readers) else 0


def known_fault(reader, entry, transparency, colour):
    if reader == "Qt" and entry.bits == 24 and transparency and not colour:
        return "qt-mask"
    if reader == "icotool" and entry.bits == 24 and padding24(entry.width) in (1, 2):
        return "icotool-pad"
    return None


def wine_png_fault(entry, drawn):
    """True when Wine drew a PNG entry with red and blue swapped and, for RGB, the tRNS
    transparency lost: our colours over every pixel then match the drawing's swapped ones."""
    if not entry.png or entry.bits == 32:
        return False
    mismatches = 0
    for ours, (over_black, _) in zip(entry.rgba, drawn[2]):
        got = ((over_black & 255) << 16) | (over_black & 0xFF00) | (over_black >> 16)
        if ours[3] == 0 and entry.bits == 24:
            continue  # the key colour shows where tRNS is ignored
        want = (ours[0] << 16) | (ours[1] << 8) | ours[2]
        mismatches += ours[3] != 0 and any(abs(((want >> k) & 255) - ((got >> k) & 255)) > 2 for k in (0, 8, 16))
    return mismatches == 0


def check_gdk(entries, image, label, s, details):
    """gdk-pixbuf shows one image: it must be one of the largest entries, drawn right
    (of the bitmap entries: it skips PNG streams)."""
    s["images"] += 1
    bitmaps = [e for e in entries if not e.png]
    largest = max(e.width * e.height for e in bitmaps)
    candidates = [e for e in bitmaps if (e.width, e.height) == image.size]
    results = [(e, compare(e, image)) for e in candidates]
    good = [e for e, r in results if r == (0, 0)]
    if not good:
        s["ours"] += 1
        details.append(f"gdk-pixbuf: {label}: shows {image.size}, matching no entry of that size")
        return
    if image.size[0] * image.size[1] != largest:
        s["ours"] += 1
        details.append(f"gdk-pixbuf: {label}: shows {image.size}, not one of the largest bitmap entries")
        return
    if len(bitmaps) < len(entries) and max(e.width * e.height for e in entries) > largest:
        s["expected"] += 1
        s["known:gdk-png"] += 1
    deepest = max(e.bits for e in candidates)
    if all(e.bits != deepest for e in good):
        s["expected"] += 1
        s["known:gdk-last"] += 1


if __name__ == "__main__":
    sys.exit(main())
