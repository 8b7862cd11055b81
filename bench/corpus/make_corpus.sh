#!/usr/bin/env bash
# Generates the deterministic mixed picture corpus of the whole-run benchmark with
# ImageMagick: photo-like JPEGs (1024x768 and 3000x2000), RGBA PNGs with soft alpha,
# palette PNGs, GIFs, 24-bit BMPs and deflate TIFFs, 120 files in all.
# Usage: make_corpus.sh [DEST_DIR]   (default: build/bench-corpus)
set -euo pipefail

DEST=${1:-build/bench-corpus}
CONVERT=/usr/bin/convert
"$CONVERT" -version | grep -q ImageMagick || { echo "ImageMagick convert not found" >&2; exit 1; }
mkdir -p "$DEST"

# A seeded fractal picture: busy like a photo, identical on every run.
plasma() { # seed WxH output [extra convert options...]
  local seed=$1 size=$2 out=$3
  shift 3
  "$CONVERT" -seed "$seed" -size "$size" plasma:fractal -blur 0x1.2 -depth 8 "$@" "$out"
}

# A disc fading out to full transparency over a fractal: soft alpha with clear corners.
soft_alpha_png() { # seed side output
  local seed=$1 side=$2 out=$3
  "$CONVERT" -seed "$seed" -size "${side}x${side}" plasma:fractal \
    \( -size "${side}x${side}" radial-gradient:white-black -level 20%,85% \) \
    -alpha off -compose CopyOpacity -composite -depth 8 -define png:color-type=6 "$out"
}

n=0
for i in $(seq 1 22); do plasma $((100 + i)) 1024x768 "$DEST/photo_$i.jpg" -quality 88; n=$((n + 1)); done
for i in $(seq 1 8); do plasma $((200 + i)) 3000x2000 "$DEST/large_$i.jpg" -quality 85; n=$((n + 1)); done
sides=(128 256 300 512 640 800 1024)
for i in $(seq 1 24); do
  soft_alpha_png $((300 + i)) "${sides[$((i % ${#sides[@]}))]}" "$DEST/alpha_$i.png"; n=$((n + 1))
done
for i in $(seq 1 16); do
  plasma $((400 + i)) "${sides[$((i % ${#sides[@]}))]}x$((200 + 20 * i))" "png8:$DEST/palette_$i.png" -colors 200
  n=$((n + 1))
done
for i in $(seq 1 16); do
  plasma $((500 + i)) "$((160 + 24 * i))x$((120 + 16 * i))" "$DEST/anim_$i.gif" -colors 128 -transparent-color white
  n=$((n + 1))
done
for i in $(seq 1 18); do plasma $((600 + i)) "$((400 + 40 * i))x$((300 + 30 * i))" "bmp3:$DEST/bitmap_$i.bmp" -type TrueColor; n=$((n + 1)); done
for i in $(seq 1 16); do plasma $((700 + i)) "$((500 + 50 * i))x$((400 + 25 * i))" "$DEST/scan_$i.tif" -compress zip; n=$((n + 1)); done
echo "$n files in $DEST"
