#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for SECONDS each, starting from the kept corpus and
# freshly made seeds. Unbounded allocation (-malloc_limit_mb), memory growth (-rss_limit_mb)
# and hangs (-timeout) count as findings, like crashes and sanitizer reports.
# Exit status: 0 no finding, 1 a target found something (reproducers under
# BUILD/fuzz-findings/TARGET/), 2 usage or setup error.
# Usage: run-fuzzers.sh BUILD_DIR [SECONDS] [TARGET...]
set -uo pipefail

if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [SECONDS] [TARGET...]" >&2
  exit 2
fi
BUILD=$(cd "$1" && pwd) || exit 2
SECONDS_EACH=${2:-60}
shift $(( $# >= 2 ? 2 : 1 ))
HERE=$(cd "$(dirname "$0")" && pwd)
BIN="$BUILD/fuzz"
WORK="$BUILD/fuzz-work"
FINDINGS="$BUILD/fuzz-findings"

if [ ! -x "$BIN/fuzz_make_seeds" ]; then
  echo "no fuzz build in $BUILD (configure with -DTESSORA_BUILD_FUZZ=ON and clang)" >&2
  exit 2
fi

TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
  for f in "$BIN"/fuzz_*; do
    name=$(basename "$f")
    [ "$name" = fuzz_make_seeds ] && continue
    TARGETS+=("${name#fuzz_}")
  done
fi

mkdir -p "$WORK" "$FINDINGS"
# Seeds of this run only, so that runs over different targets can go side by side.
SEEDS=$(mktemp -d "$WORK/seeds.XXXXXX") || exit 2
trap 'rm -rf "$SEEDS"' EXIT
ASAN_OPTIONS=detect_leaks=0 "$BIN/fuzz_make_seeds" "$SEEDS" || exit 2

export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$HERE/lsan-suppressions.txt}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

failed=()
for t in "${TARGETS[@]}"; do
  exe="$BIN/fuzz_$t"
  if [ ! -x "$exe" ]; then
    echo "unknown fuzz target: $t" >&2
    exit 2
  fi
  corpus="$WORK/corpus/$t"
  mkdir -p "$corpus" "$FINDINGS/$t"
  # The kept corpus and past reproducers join the working corpus; the repository copy is
  # never written by the fuzzer.
  for src in "$HERE/corpus/$t" "$HERE/regress/$t" "$SEEDS/$t"; do
    [ -d "$src" ] && cp -n "$src"/* "$corpus"/ 2>/dev/null
  done
  echo "== fuzz_$t for ${SECONDS_EACH}s"
  log="$FINDINGS/$t.log"
  # The SVG reader gives up on a drawing after its own 5 s budget and reports it as unreadable:
  # that is the bounded behaviour, so the hang limit for it lies above the budget.
  hang_limit=10
  [ "$t" = svg ] && hang_limit=30
  "$exe" "$corpus" -max_total_time="$SECONDS_EACH" -timeout="$hang_limit" -rss_limit_mb=2048 -malloc_limit_mb=1024 \
    -print_final_stats=1 \
    -artifact_prefix="$FINDINGS/$t/" >"$log" 2>&1
  rc=$?
  grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$log" | tr '\n' ' '
  echo
  if [ $rc -ne 0 ]; then
    echo "!! fuzz_$t found a problem (exit $rc); see $log" >&2
    grep -E 'ERROR|SUMMARY|runtime error|invariant|Timeout|out-of-memory|malloc' "$log" | head -5 >&2
    failed+=("$t")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "findings in: ${failed[*]} (reproducers in $FINDINGS)" >&2
  exit 1
fi
echo "no findings"
