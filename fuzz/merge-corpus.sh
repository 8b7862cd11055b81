#!/usr/bin/env bash
# Replaces the kept corpus of each target with the smallest set of inputs, from the kept
# corpus and the fuzzer's working corpus, that reaches the same edges (libFuzzer -merge=1
# without hit counters, which keeps the set to a few dozen files).
# Usage: fuzz/merge-corpus.sh BUILD_DIR [TARGET...]   (after run-fuzzers.sh on that build)
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [TARGET...]" >&2
  exit 2
fi
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "$1" && pwd)
shift
TARGETS=("$@")
[ ${#TARGETS[@]} -eq 0 ] && TARGETS=($(cd "$HERE/corpus" && ls))
export ASAN_OPTIONS=detect_leaks=0
for t in "${TARGETS[@]}"; do
  merged=$(mktemp -d)
  "$BUILD/fuzz/fuzz_$t" -merge=1 -use_counters=0 -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=10 "$merged" \
    "$HERE/corpus/$t" "$BUILD/fuzz-work/corpus/$t" >/dev/null 2>&1
  rm -rf "$HERE/corpus/$t"
  mkdir -p "$HERE/corpus/$t"
  cp "$merged"/* "$HERE/corpus/$t"/
  rm -rf "$merged"
  echo "$t: $(ls "$HERE/corpus/$t" | wc -l) files, $(du -sk "$HERE/corpus/$t" | cut -f1) KB"
done
