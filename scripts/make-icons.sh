#!/bin/bash
# Regenerates data/icons: the program's icon drawn at every size, and the Windows icon
# made from the 256-pixel picture by Tessora's own converter.
# Usage: scripts/make-icons.sh [BUILD_DIR]   (default: build)
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
OUT="$ROOT/data/icons"

cmake --build "$BUILD" --target tessora-make-icons tessora-cli
"$BUILD/bin/tessora-make-icons" "$OUT"

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cp "$OUT/tessora-256.png" "$WORK/tessora.png"
"$BUILD/bin/tessora-cli" convert -q -s asis,64,48,32,24,16 -d 32 -t asis -o "$WORK/ico" "$WORK/tessora.png"
cp "$WORK/ico/tessora.ico" "$OUT/tessora.ico"
echo "icons written to $OUT"
