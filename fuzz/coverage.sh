#!/usr/bin/env bash
# Line coverage that the kept corpus and the reproducers reach in the readers, measured by
# replaying them in a clang build with source-based coverage.
# Usage: fuzz/coverage.sh BUILD_DIR   (the folder is created; clang and llvm-cov needed)
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$1
FLAGS="-fprofile-instr-generate -fcoverage-mapping"
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSORA_BUILD_GUI=OFF \
  -DTESSORA_BUILD_BENCH=OFF -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" >/dev/null
TARGETS=$(cd "$ROOT/fuzz/corpus" && ls)
cmake --build "$BUILD" --target $(for t in $TARGETS; do printf 'replay_%s ' "$t"; done) >/dev/null
rm -rf "$BUILD/profiles"
mkdir -p "$BUILD/profiles"
OBJECTS=()
for t in $TARGETS; do
  LLVM_PROFILE_FILE="$BUILD/profiles/$t.profraw" "$BUILD/fuzz/replay_$t" "$ROOT/fuzz/corpus/$t" "$ROOT/fuzz/regress/$t" >/dev/null
  OBJECTS+=(-object "$BUILD/fuzz/replay_$t")
done
llvm-profdata merge -sparse "$BUILD"/profiles/*.profraw -o "$BUILD/profiles/all.profdata"
# The first -object is positional for llvm-cov.
llvm-cov report "${OBJECTS[@]:1}" -instr-profile="$BUILD/profiles/all.profdata" \
  "$ROOT"/engine/formats/*.cpp "$ROOT"/engine/kbsDirectIcon.cpp "$ROOT"/engine/kbsIcon.cpp
