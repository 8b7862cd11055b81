#!/usr/bin/env bash
# Whole-run benchmark: converts the generated corpus (bench/corpus/make_corpus.sh) into
# icons of 64, 48, 32, 24 and 16 pixels at 32 bits with the Mitchell filter, with
# tessora-cli (--jobs 1 and --jobs 2, one process for all files, and one process per file)
# and with ImageMagick (one process per file), and prints times, peak memory and ratios.
# Usage: run_cli_bench.sh [TESSORA_CLI] [CORPUS_DIR]
#   defaults: build/bin/tessora-cli and build/bench-corpus (generated when missing)
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
CLI=${1:-build/bin/tessora-cli}
CORPUS=${2:-build/bench-corpus}
CONVERT=/usr/bin/convert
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

now() { date +%s.%N; }
# Peak resident set size in KiB, and user + system CPU seconds, reported by GNU time.
peak_of() { awk -F': ' '/Maximum resident set size/ {print $2}' "$1"; }
cpu_of() { awk -F': ' '/User time|System time/ {s += $2} END {printf "%.2f", s}' "$1"; }

# tessora-cli, one process for the whole corpus.
run_cli_batch() { # jobs outdir
  "$TIME" -v -o "$WORK/time_cli_$1.txt" "$CLI" convert -q -s "$SIZES" -d 32 -f mitchell -j "$1" -o "$2" "${FILES[@]}"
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

mkdir -p "$WORK/im" "$WORK/cli1" "$WORK/cli2" "$WORK/clione"
echo "Corpus: ${#FILES[@]} files in $CORPUS ($(du -sh "$CORPUS" | cut -f1))"

echo "Load average before the runs: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores (wall times suffer under load)"

t0=$(now); run_cli_batch 1 "$WORK/cli1"; t1=$(now)
cli1=$(echo "$t1 - $t0" | bc -l); cli1_peak=$(peak_of "$WORK/time_cli_1.txt"); cli1_cpu=$(cpu_of "$WORK/time_cli_1.txt")
t0=$(now); run_cli_batch 2 "$WORK/cli2"; t1=$(now)
cli2=$(echo "$t1 - $t0" | bc -l); cli2_peak=$(peak_of "$WORK/time_cli_2.txt"); cli2_cpu=$(cpu_of "$WORK/time_cli_2.txt")
t0=$(now); read -r clione_peak clione_cpu < <(run_per_file clione bash -c 'cli_one "$1" "$2"' _); t1=$(now)
clione=$(echo "$t1 - $t0" | bc -l)
t0=$(now); read -r im_peak im_cpu < <(run_per_file im bash -c 'im_one "$1" "$2"' _); t1=$(now)
im=$(echo "$t1 - $t0" | bc -l)

if ! diff -r -q "$WORK/cli1" "$WORK/cli2" >/dev/null; then
  echo "ERROR: --jobs 2 wrote different icons than --jobs 1" >&2
  exit 1
fi

row() { printf '%-44s %10.2f %10.2f %14.1f\n' "$1" "$2" "$3" "$(echo "$4 / 1024" | bc -l)"; }
printf '\n%-44s %10s %10s %14s\n' "run" "wall s" "CPU s" "peak RSS (MiB)"
row "tessora-cli --jobs 1 (one process)" "$cli1" "$cli1_cpu" "$cli1_peak"
row "tessora-cli --jobs 2 (one process)" "$cli2" "$cli2_cpu" "$cli2_peak"
row "tessora-cli, one process per file" "$clione" "$clione_cpu" "$clione_peak"
row "ImageMagick convert, one process per file" "$im" "$im_cpu" "$im_peak"
ratio() { echo "$1 / $2" | bc -l; }
printf '\nspeed-up over ImageMagick, --jobs 1, wall:  %6.2fx  CPU: %6.2fx  (goal >= 4)\n' \
  "$(ratio "$im" "$cli1")" "$(ratio "$im_cpu" "$cli1_cpu")"
printf 'speed-up over ImageMagick, per file, wall: %6.2fx  CPU: %6.2fx\n' \
  "$(ratio "$im" "$clione")" "$(ratio "$im_cpu" "$clione_cpu")"
printf 'speed-up of --jobs 2 over --jobs 1, wall:  %6.2fx  (goal >= 1.8; needs two idle cores)\n' "$(ratio "$cli1" "$cli2")"
printf 'peak memory --jobs 1 / ImageMagick:        %6.2f   (goal <= 1)\n' "$(ratio "$cli1_peak" "$im_peak")"
echo "--jobs 1 and --jobs 2 icons are identical."
