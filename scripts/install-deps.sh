#!/usr/bin/env bash
# Installs every package needed to build, test, fuzz and benchmark Tessora on Debian 12.
# Idempotent: when everything is present it only runs dpkg-query and exits.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqt6svg6 qtkeychain-qt6-dev libgl-dev
  qt6-translations-l10n
  libpng-dev libjpeg62-turbo-dev libturbojpeg0-dev libtiff-dev libgif-dev zlib1g-dev
  libwebp-dev librsvg2-dev libssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang llvm libclang-rt-14-dev clang-format-14 valgrind ccache
  libxcb1-dev xvfb xauth x11-apps xcompmgr imagemagick fonts-dejavu-core
)

# The interoperability check (make interop) opens icons in other programs' readers.
if [[ "${1:-}" == "--interop" ]]; then
  PACKAGES+=(python3-pil python3-gi gir1.2-gdkpixbuf-2.0 icoutils icnsutils wine64 gcc-mingw-w64-x86-64)
fi
# The drawing-against-raster figures (make figures) rasterise their logo with rsvg-convert.
if [[ "${1:-}" == "--figures" ]]; then
  PACKAGES+=(python3-pil librsvg2-bin)
fi
# The whole-run and picture-quality benchmarks (make bench-cli, make quality): GNU time, bc,
# Pillow and numpy, rsvg-convert, and node with npm for the sharp-ico row (whose npm packages
# go into the build folder). npm comes with some node builds, so it is asked for only if missing.
if [[ "${1:-}" == "--bench" ]]; then
  PACKAGES+=(time bc python3-pil python3-numpy librsvg2-bin nodejs)
  command -v npm >/dev/null || PACKAGES+=(npm)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
