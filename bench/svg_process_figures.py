#!/usr/bin/python3
"""What reading drawings in renderer processes costs, and what hostile drawings are held to.

1. Ordinary logos: 200 small generated SVG logos (shapes, gradients, a little text) converted
   with -j 1 into icons of 256, 48, 32 and 16 pixels; prints the time per file (best of RUNS).
   With BASELINE_CLI, the same for that program, and the difference per file.
2. Hostile batches: 12 copies of a drawing that renders for far longer than its budget (a chain
   of 200 blurs over 2000 x 2000 pixels) and 12 copies of one that needs gigabytes (200 nested
   filtered groups), each converted in one run with the default options. Prints the wall time
   and the peak of the summed resident memory of the converter and every process under it,
   sampled every 20 ms, and the reasons given.

usage: svg_process_figures.py [TESSORA_CLI] [RUNS] [BASELINE_CLI]
  defaults: build/bin/tessora-cli, 3 runs, no baseline
"""

import os
import subprocess
import sys
import tempfile
import time

CLI = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/bin/tessora-cli")
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 3
BASELINE = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else None


def logo(k):
    hue = (k * 37) % 360
    text = f'<text x="8" y="58" font-size="10" fill="#fff">T{k}</text>' if k % 4 == 0 else ""
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">'
        f'<defs><linearGradient id="g"><stop offset="0" stop-color="hsl({hue},70%,50%)"/>'
        f'<stop offset="1" stop-color="hsl({(hue + 60) % 360},70%,40%)"/></linearGradient></defs>'
        f'<rect x="2" y="2" width="60" height="60" rx="{4 + k % 12}" fill="url(#g)"/>'
        f'<circle cx="32" cy="28" r="{10 + k % 9}" fill="none" stroke="#fff" stroke-width="{1 + k % 4}"/>'
        f'<path d="M12 {40 + k % 10} L32 12 L52 {40 + k % 10} Z" fill="#000" fill-opacity=".3"/>{text}</svg>'
    )


def slow():
    blurs = '<feGaussianBlur stdDeviation="40"/>' * 200
    return (
        '<svg xmlns="http://www.w3.org/2000/svg" width="2000" height="2000">'
        f'<filter id="f">{blurs}</filter><rect width="2000" height="2000" fill="red" filter="url(#f)"/></svg>'
    )


def hungry():
    filters = "".join(f'<filter id="f{i}"><feGaussianBlur stdDeviation="{20 + i % 7}"/></filter>' for i in range(200))
    groups = "".join(f'<g filter="url(#f{i})">' for i in range(200))
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" width="2000" height="2000"><defs>{filters}</defs>{groups}'
        '<rect width="2000" height="2000" fill="red"/>' + "</g>" * 200 + "</svg>"
    )


def write_all(folder, texts):
    os.makedirs(folder, exist_ok=True)
    names = []
    for i, t in enumerate(texts):
        names.append(os.path.join(folder, f"d{i:03d}.svg"))
        with open(names[-1], "w") as f:
            f.write(t)
    return names


def convert(cli, files, out, extra):
    args = [cli, "convert", "-o", out, *extra, *files]
    return subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)


def per_file_ms(cli, files, work):
    best = None
    for r in range(RUNS):
        start = time.perf_counter()
        result = convert(cli, files, os.path.join(work, f"out-{r}"), ["-j", "1", "-s", "256,48,32,16"])
        took = time.perf_counter() - start
        if result.returncode != 0:
            sys.exit(f"{cli} failed on the logos: {result.stderr.strip()}")
        best = took if best is None else min(best, took)
    return best / len(files) * 1000


def tree_rss_kib(root):
    parents = {}
    for p in os.listdir("/proc"):
        if p.isdigit():
            try:
                with open(f"/proc/{p}/stat") as f:
                    parents[int(p)] = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                pass
    tree, i = [root], 0
    while i < len(tree):
        tree += [p for p, parent in parents.items() if parent == tree[i]]
        i += 1
    total = 0
    for p in tree:
        try:
            with open(f"/proc/{p}/status") as f:
                total += next((int(l.split()[1]) for l in f if l.startswith("VmRSS:")), 0)
        except OSError:
            pass
    return total


def hostile(name, files, work):
    out = os.path.join(work, "out-" + name)
    start = time.perf_counter()
    proc = subprocess.Popen([CLI, "convert", "-o", out, *files], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    peak = 0
    while proc.poll() is None:
        peak = max(peak, tree_rss_kib(proc.pid))
        time.sleep(0.02)
    took = time.perf_counter() - start
    reasons = sorted({line.split(": ", 2)[-1] for line in proc.stderr.read().splitlines() if "skipped" in line})
    print(f"{name}: {len(files)} files in {took:.1f} s, peak memory of the process tree {peak / 1024:.0f} MiB")
    for r in reasons:
        print(f"  reason: {r}")


with tempfile.TemporaryDirectory() as work:
    logos = write_all(os.path.join(work, "logos"), [logo(k) for k in range(200)])
    ours = per_file_ms(CLI, logos, work)
    print(f"ordinary logos: {ours:.1f} ms per file ({os.path.basename(CLI)})")
    if BASELINE:
        theirs = per_file_ms(BASELINE, logos, work)
        print(f"ordinary logos: {theirs:.1f} ms per file (baseline {BASELINE}); added per file: {ours - theirs:+.1f} ms")
    hostile("slow drawings", write_all(os.path.join(work, "slow"), [slow()] * 12), work)
    hostile("memory-hungry drawings", write_all(os.path.join(work, "hungry"), [hungry()] * 12), work)
