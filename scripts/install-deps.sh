#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing need,
# asking apt only when one of them is missing.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config ccache procps
  qt6-base-dev fonts-liberation
  libgtest-dev libgmock-dev libcli11-dev libtomlplusplus-dev libspng-dev libdeflate-dev
  zlib1g-dev libzstd-dev liblzma-dev libflac-dev gzip zstd xz-utils
  clang-14 libclang-rt-14-dev
  xvfb xdotool x11-utils xclip imagemagick optipng pngquant time python3-pil
  dpkg-dev lintian man-db
  g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64
  vcdimager libcdio-utils mame-tools
  pcsxr libgl1-mesa-dri gcc-mipsel-linux-gnu binutils-mipsel-linux-gnu
  mednafen retroarch libretro-beetle-psx libretro-core-info
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
