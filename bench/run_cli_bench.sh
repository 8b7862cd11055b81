#!/usr/bin/env bash
# Whole-run benchmark: converts the generated corpus (bench/corpus/make_corpus.sh, 120 mixed
# JPEG/PNG/GIF/BMP/TIFF files) into icons of 64, 48, 32, 24 and 16 pixels and prints, side by
# side, wall seconds, CPU seconds (user + system, all threads) and peak resident memory
# (GNU time -v; for one process per file, the largest of them) of:
#   - tessora-cli, 32 bits, Mitchell filter, --jobs 1 and --jobs 2 (one process for all files),
#     and one tessora-cli process per file;
#   - ImageMagick convert, one process per file;
#   - Pillow, one Python process for all files (bench/pillow_ico.py, bitmap entries);
#   - sharp-ico over sharp/libvips, one node process for all files (bench/sharp_ico.js),
#     installed with npm into BUILD_DIR/bench-npm; skipped with a note when it cannot be had;
#   - the decode floor: bench/floor/decode_floor.cpp only decodes every file to RGBA, built
#     here with g++ into BUILD_DIR/bench-floor. No converter can beat it.
# Then the ratios with their goals, and a check that --jobs 1 and --jobs 2 wrote identical icons.
# Every row runs once, one after the other: the machine should be idle, as wall times and the
# --jobs 2 speed-up suffer under load (the load average is printed).
# Usage: run_cli_bench.sh [TESSORA_CLI] [CORPUS_DIR]
#   defaults: build/bin/tessora-cli and BUILD_DIR/bench-corpus (generated when missing);
#   BUILD_DIR (environment, default build) holds the floor program and the npm packages.
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
BUILD_DIR=${BUILD_DIR:-build}
CLI=${1:-$BUILD_DIR/bin/tessora-cli}
CORPUS=${2:-$BUILD_DIR/bench-corpus}
CONVERT=/usr/bin/convert
PYTHON=/usr/bin/python3
TIME=/usr/bin/time

[[ -x "$CLI" ]] || { echo "tessora-cli not found: $CLI" >&2; exit 1; }
"$CONVERT" -version | head -1 | grep -q ImageMagick || { echo "$CONVERT is not ImageMagick" >&2; exit 1; }
[[ -x "$TIME" ]] || { echo "GNU time ($TIME) is needed for peak memory" >&2; exit 1; }
if [[ ! -d "$CORPUS" ]] || [[ $(find "$CORPUS" -maxdepth 1 -type f | wc -l) -lt 120 ]]; then
  bash "$HERE/corpus/make_corpus.sh" "$CORPUS"
fi
mapfile -t FILES < <(find "$CORPUS" -maxdepth 1 -type f \( -name '*.jpg' -o -name '*.png' -o -name '*.gif' \
  -o -name '*.bmp' -o -name '*.tif' \) | sort)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
SIZES=64,48,32,24,16
NOTES=()

# The decode floor, rebuilt when its source is newer.
FLOOR=$BUILD_DIR/bench-floor/decode_floor
if [[ ! -x "$FLOOR" || "$HERE/floor/decode_floor.cpp" -nt "$FLOOR" ]]; then
  mkdir -p "$(dirname "$FLOOR")"
  g++ -O2 -std=c++20 -o "$FLOOR" "$HERE/floor/decode_floor.cpp" $(pkg-config --cflags libtiff-4) \
    -ljpeg -lpng -lgif -ltiff
fi

# sharp-ico and sharp (whose npm package brings libvips as the registry packages
# @img/sharp-linux-x64 and @img/sharp-libvips-linux-x64); sharp-bmp reads the BMP files.
NPM_DIR=$BUILD_DIR/bench-npm
SHARP=""
if ! (cd "$NPM_DIR" 2>/dev/null && node -e 'require("sharp"); require("sharp-ico"); require("sharp-bmp")') 2>/dev/null; then
  if command -v npm >/dev/null; then
    mkdir -p "$NPM_DIR"
    timeout 300 npm install --prefix "$NPM_DIR" --no-audit --no-fund sharp-ico sharp sharp-bmp \
      >"$WORK/npm.log" 2>&1 || true
  fi
fi
if ! command -v node >/dev/null; then
  NOTES+=("sharp-ico skipped: node is not installed")
elif sharp_error=$(cd "$NPM_DIR" 2>/dev/null && node -e 'require("sharp"); require("sharp-ico"); require("sharp-bmp")' 2>&1); then
  SHARP=$(cd "$NPM_DIR" && node -p 'const s = require("sharp"); s.versions.sharp + " (libvips " + s.versions.vips + ")"')
else
  NOTES+=("sharp-ico skipped: npm install or loading sharp failed: $(echo "$sharp_error" | grep -m1 -i error || tail -1 "$WORK/npm.log" 2>/dev/null)")
fi

now() { date +%s.%N; }
# Peak resident set size in KiB, and user + system CPU seconds, reported by GNU time.
peak_of() { awk -F': ' '/Maximum resident set size/ {print $2}' "$1"; }
cpu_of() { awk -F': ' '/User time|System time/ {s += $2} END {printf "%.2f", s}' "$1"; }
elapsed() { echo "$2 - $1" | bc -l; }

# One process for the whole corpus: sets WALL, CPU and PEAK.
timed() { # label command...
  local label=$1 t0 t1
  shift
  t0=$(now)
  "$TIME" -v -o "$WORK/time_$label.txt" "$@" >"$WORK/out_$label.txt"
  t1=$(now)
  WALL=$(elapsed "$t0" "$t1"); CPU=$(cpu_of "$WORK/time_$label.txt"); PEAK=$(peak_of "$WORK/time_$label.txt")
}

# A command per file; prints the largest peak memory of all the processes and their CPU time.
run_per_file() { # label command...
  local label=$1 peak=0 cpu=0 p
  shift
  for f in "${FILES[@]}"; do
    local base
    base=$(basename "${f%.*}")
    "$TIME" -v -o "$WORK/t.txt" "$@" "$f" "$WORK/$label/$base.ico" >/dev/null
    p=$(peak_of "$WORK/t.txt")
    ((p > peak)) && peak=$p
    cpu=$(echo "$cpu + $(cpu_of "$WORK/t.txt")" | bc -l)
  done
  echo "$peak $cpu"
}
im_one() { "$CONVERT" "$1" -define icon:auto-resize=$SIZES "$2"; }
cli_one() { "$CLI" convert -q -s "$SIZES" -d 32 -f mitchell -o "$(dirname "$2")" "$1"; }
export -f im_one cli_one
export CONVERT CLI SIZES

for d in cli1 cli2 clione im pillow sharp; do mkdir -p "$WORK/$d"; done
echo "Corpus: ${#FILES[@]} files in $CORPUS ($(du -sh "$CORPUS" | cut -f1)); tessora-cli: $CLI"
echo "Pillow $($PYTHON -c 'import PIL; print(PIL.__version__)'); $("$CONVERT" -version | head -1 | cut -d' ' -f2-3);" \
  "sharp ${SHARP:-not available}"
echo "Load average before the runs: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores (wall times suffer under load)"

timed floor "$FLOOR" "${FILES[@]}"
floor=$WALL floor_cpu=$CPU floor_peak=$PEAK
timed cli1 "$CLI" convert -q -s "$SIZES" -d 32 -f mitchell -j 1 -o "$WORK/cli1" "${FILES[@]}"
cli1=$WALL cli1_cpu=$CPU cli1_peak=$PEAK
timed cli2 "$CLI" convert -q -s "$SIZES" -d 32 -f mitchell -j 2 -o "$WORK/cli2" "${FILES[@]}"
cli2=$WALL cli2_cpu=$CPU cli2_peak=$PEAK
t0=$(now); read -r clione_peak clione_cpu < <(run_per_file clione bash -c 'cli_one "$1" "$2"' _); t1=$(now)
clione=$(elapsed "$t0" "$t1")
t0=$(now); read -r im_peak im_cpu < <(run_per_file im bash -c 'im_one "$1" "$2"' _); t1=$(now)
im=$(elapsed "$t0" "$t1")
timed pillow "$PYTHON" "$HERE/pillow_ico.py" "$WORK/pillow" "${FILES[@]}" 2>"$WORK/pillow_notes.txt"
pillow=$WALL pillow_cpu=$CPU pillow_peak=$PEAK
[[ -s "$WORK/pillow_notes.txt" ]] && NOTES+=("$(cat "$WORK/pillow_notes.txt")")
if [[ -n "$SHARP" ]]; then
  timed sharp node "$HERE/sharp_ico.js" "$NPM_DIR/node_modules" "$WORK/sharp" "${FILES[@]}"
  sharp=$WALL sharp_cpu=$CPU sharp_peak=$PEAK
fi

if ! diff -r -q "$WORK/cli1" "$WORK/cli2" >/dev/null; then
  echo "ERROR: --jobs 2 wrote different icons than --jobs 1" >&2
  exit 1
fi
# Every converter must have written one icon per file, or its time means nothing.
for d in cli1 cli2 clione im pillow ${SHARP:+sharp}; do
  n=$(find "$WORK/$d" -name '*.ico' -size +0 | wc -l)
  ((n == ${#FILES[@]})) || { echo "ERROR: $d wrote $n icons for ${#FILES[@]} files" >&2; exit 1; }
done

row() { printf '%-46s %9.2f %9.2f %15.1f\n' "$1" "$2" "$3" "$(echo "$4 / 1024" | bc -l)"; }
printf '\n%-46s %9s %9s %15s\n' "run" "wall s" "CPU s" "peak RSS (MiB)"
row "decode floor (decode only, one process)" "$floor" "$floor_cpu" "$floor_peak"
row "tessora-cli -j 1 (one process)" "$cli1" "$cli1_cpu" "$cli1_peak"
row "tessora-cli -j 2 (one process)" "$cli2" "$cli2_cpu" "$cli2_peak"
row "tessora-cli, one process per file" "$clione" "$clione_cpu" "$clione_peak"
row "ImageMagick convert, one process per file" "$im" "$im_cpu" "$im_peak"
row "Pillow, one process" "$pillow" "$pillow_cpu" "$pillow_peak"
if [[ -n "$SHARP" ]]; then
  row "sharp-ico (libvips), one process" "$sharp" "$sharp_cpu" "$sharp_peak"
else
  printf '%-46s %9s %9s %15s\n' "sharp-ico (libvips), one process" "-" "-" "-"
fi

ratio() { echo "$1 / $2" | bc -l; }
# figure goal-text ok(1/0)
goal() { printf '%-42s %7.2f %-4s %-32s %s\n' "$1" "$2" "$3" "$4" "$([[ $5 == 1 ]] && echo met || echo 'NOT met')"; }
le() { echo "$1 <= $2" | bc -l; }
ge() { echo "$1 >= $2" | bc -l; }
echo
r=$(ratio "$cli1" "$floor");         goal "-j 1 wall / decode floor wall" "$r" x "(goal <= 2, aim 1.5)" "$(le "$r" 2)"
r=$(ratio "$im" "$cli1");            goal "speed-up over ImageMagick, -j 1 wall" "$r" x "(goal >= 10)" "$(ge "$r" 10)"
printf '%-42s %7.2f x\n' "speed-up over ImageMagick, -j 1 CPU" "$(ratio "$im_cpu" "$cli1_cpu")"
r=$(ratio "$pillow" "$cli1");        goal "speed-up over Pillow, -j 1 wall" "$r" x "(goal >= 5)" "$(ge "$r" 5)"
printf '%-42s %7.2f x\n' "speed-up over Pillow, -j 1 CPU" "$(ratio "$pillow_cpu" "$cli1_cpu")"
if [[ -n "$SHARP" ]]; then
  r=$(ratio "$sharp_cpu" "$cli1_cpu"); goal "sharp-ico CPU / tessora -j 1 CPU" "$r" x "(goal >= 2)" "$(ge "$r" 2)"
  printf '%-42s %7.2f x\n' "sharp-ico wall / tessora -j 1 wall" "$(ratio "$sharp" "$cli1")"
fi
r=$(echo "$cli1_peak / 1024" | bc -l); goal "peak memory -j 1" "$r" " MiB" "(goal <= 32 MiB)" "$(le "$r" 32)"
r=$(ratio "$cli1" "$cli2");          goal "speed-up of -j 2 over -j 1, wall" "$r" x "(goal >= 1.85; two idle cores)" "$(ge "$r" 1.85)"
printf '%-42s %7.2f x\n' "speed-up over ImageMagick, per file, wall" "$(ratio "$im" "$clione")"
echo "-j 1 and -j 2 icons are identical; every run wrote ${#FILES[@]} icons; $(cat "$WORK/out_floor.txt")."
echo "Load average after the runs: $(cut -d' ' -f1-3 /proc/loadavg)"
for n in "${NOTES[@]}"; do echo "Note: $n"; done
echo "Note: Pillow keeps the aspect ratio (non-square entries for non-square sources); sharp-ico writes PNG entries."
